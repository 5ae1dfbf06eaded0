// Export bound to the real local image store and the network.
import type * as Y from "yjs";
import { localImages } from "../../storage/localStores";
import { exportDocument as exportWith, type ExportOptions, type ExportResult } from "./exportDocument";

export { saveExport } from "./saveExport";
export { describeExport } from "./exportSummary";

export function exportDocument(sharedDoc: Y.Doc, title: string, isLocal: boolean, options: ExportOptions = {}): Promise<ExportResult> {
  return exportWith(
    sharedDoc,
    title,
    isLocal,
    {
      fetch: (url) => globalThis.fetch(url),
      getLocalImage: async (id) => (await localImages.get(id))?.blob,
    },
    options,
  );
}
