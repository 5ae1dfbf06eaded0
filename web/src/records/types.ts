// Document records as every screen sees them, whichever home a document has.
// Nothing here knows about IndexedDB or HTTP: the local store and the service
// client each implement `DocumentRecords`, and callers hold one of them.

export type Permission = "document::admin" | "document::edit" | "document::view";

export interface DocumentRecord {
  publicID: string;
  title: string;
  emojiIcon: string;
  createdAt: string;
  updatedAt: string;
  updatedEditedAt: string;
  version: number;
  creatorId: string;
  isDeleted: boolean;
  viewAccess: string;
  editAccess: string;
  permissions: Permission[];
}

export interface DocumentUpdate {
  title?: string;
  emojiIcon?: string;
  updatedEditedAt?: string;
  viewAccess?: string;
  editAccess?: string;
}

/**
 * An answer with the status callers branch on: 200 with the value, 404 with
 * null for an absent document, or whatever else the service said.
 */
export interface RecordAnswer<T> {
  status: number;
  data: T;
}

/** One search hit; local and cloud hits have the same shape so one list shows either. */
export interface SearchResult {
  documentId: string;
  documents: { publicID: string; title: string; emojiIcon: string; updatedAt: string };
  contentType: "title" | "content";
  content: string;
  __position: number;
  /** Where the hit's chunk stands in its document (0 first), when known. */
  documentPosition?: number;
  _highlightResult: { content: { matchedWords: string[]; value: string } };
}

interface ImageToStore {
  /** The image's id (a UUID); it becomes part of the image's address. */
  id: string;
  blob: Blob;
  mimeType: string;
}

/** Where storing an image stopped: no place to send it, or the bytes were refused. */
type StoreImageResult = { ok: true; url: string } | { ok: false; step: "request" | "upload"; status: number; statusText?: string };

export interface DocumentRecords {
  /** Where these records live. */
  readonly home: "local" | "cloud";
  list(): Promise<RecordAnswer<DocumentRecord[]>>;
  get(publicID: string): Promise<RecordAnswer<DocumentRecord | null>>;
  create(): Promise<RecordAnswer<DocumentRecord>>;
  update(publicID: string, changes: DocumentUpdate): Promise<RecordAnswer<DocumentRecord | null>>;
  delete(publicID: string): Promise<RecordAnswer<DocumentRecord | null>>;
  search(query: string): Promise<SearchResult[]>;
  /** Keeps an image of a document and answers the address the document shows it by. */
  storeImage(publicID: string, image: ImageToStore): Promise<StoreImageResult>;
}
