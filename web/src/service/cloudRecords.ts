// Records of cloud documents: the service's document endpoints, over HTTP.
import type { DocumentRecords, SearchResult } from "../records/types";
import type { DocumentClient } from "./documentClient";
import { publicImageUrl } from "./publicImages";

interface CloudRecordsDeps {
  client: Pick<DocumentClient, "getMyDocuments" | "getDocument" | "createDocument" | "updateDocument" | "deleteDocument" | "requestImageUpload">;
  search(query: string): Promise<SearchResult[]>;
  /** Sends image bytes to the storage address the service hands out. */
  fetch: typeof fetch;
  publicImageHost?: string;
}

export function createCloudRecords(deps: CloudRecordsDeps): DocumentRecords {
  const { client } = deps;
  return {
    home: "cloud",
    list: () => client.getMyDocuments(),
    get: (publicID) => client.getDocument(publicID),
    create: () => client.createDocument(),
    update: (publicID, changes) => client.updateDocument(publicID, changes),
    delete: (publicID) => client.deleteDocument(publicID),
    search: (query) => deps.search(query),
    async storeImage(publicID, image) {
      const target = await client.requestImageUpload(publicID, image.id, image.mimeType);
      if (target.status !== 200 || !target.data?.url) return { ok: false, step: "request", status: target.status };
      const sent = await deps.fetch(target.data.url, { method: "PUT", headers: { "Content-Type": image.mimeType }, body: image.blob });
      if (!sent.ok) return { ok: false, step: "upload", status: sent.status, statusText: sent.statusText };
      // The signed upload address must not end up in documents: they show the public one.
      return { ok: true, url: publicImageUrl(target.data.url, deps.publicImageHost) };
    },
  };
}
