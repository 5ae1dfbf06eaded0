// The document record the document endpoints answer with.
export type { DocumentRecord, Permission } from "../records/types";
