// Which page a document shows while it opens: the not-found and error pages take
// precedence over the editor, in the same order everywhere the document is shown.

export type DocumentPageState = { kind: "loading" } | { kind: "not-found" } | { kind: "error"; message: string } | { kind: "ready" };

export interface DocumentPageInputs {
  record: { isLoading: boolean; isNotFound: boolean; error: string | null; hasDocument: boolean };
  manager: { isLoading: boolean; is400Error: boolean; error: Error | null };
}

export function documentPageState({ record, manager }: DocumentPageInputs): DocumentPageState {
  if (manager.is400Error || manager.error?.message.includes("404") || record.isNotFound) return { kind: "not-found" };
  if (manager.error) return { kind: "error", message: manager.error.message };
  if (record.error) return { kind: "error", message: record.error };
  if (record.isLoading || manager.isLoading || !record.hasDocument) return { kind: "loading" };
  return { kind: "ready" };
}
