// Which records answer for a document: decided once, by where the document lives.
// A document is local exactly when the local store holds its record; anything
// else belongs to the service. Lists, new documents and searches follow the
// current space.
import type { DocumentRecords } from "./types";

interface RecordsHomes {
  local: DocumentRecords;
  cloud: DocumentRecords;
  isLocalDocument(publicID: string): Promise<boolean>;
  isCurrentSpaceLocal(): boolean;
}

interface RecordsChoice {
  forDocument(publicID: string): Promise<DocumentRecords>;
  forSpace(): DocumentRecords;
}

export function chooseRecords(homes: RecordsHomes): RecordsChoice {
  return {
    async forDocument(publicID) {
      // A store that cannot be read holds no local document we could answer for.
      const local = await homes.isLocalDocument(publicID).catch(() => false);
      return local ? homes.local : homes.cloud;
    },
    forSpace: () => (homes.isCurrentSpaceLocal() ? homes.local : homes.cloud),
  };
}
