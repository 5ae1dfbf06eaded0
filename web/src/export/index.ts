// Export bound to the real local image store and the network.
import type * as Y from "yjs";
import { localImages } from "../storage/local-stores";
import { exportDocument as exportWith, type ExportOptions, type ExportResult } from "./export-document";

export { saveExport } from "./save-export";
export type { ExportOptions, ExportResult, ExportSummary } from "./export-document";
export { describeExport } from "./export-summary";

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
