// Records of the local space, kept in the "documents" store of "tessel-local".
// Every change is told on the metadata channel, which the search index and the
// other windows follow.
import { generateId } from "../document/ids";
import type { DocumentRecord, DocumentRecords, RecordAnswer, SearchResult } from "../records/types";
import type { LocalDocumentRecord, LocalImageRecord } from "./localStores";
import type { MetadataNoticeType } from "./metadataChannel";

const LOCAL_CREATOR_ID = "local-user";

function localToDocumentRecord(r: LocalDocumentRecord): DocumentRecord {
  return {
    publicID: r.publicID,
    title: r.title,
    emojiIcon: r.emojiIcon ?? "",
    createdAt: r.createdAt,
    updatedAt: r.updatedAt,
    updatedEditedAt: r.editedAt,
    version: 1,
    creatorId: LOCAL_CREATOR_ID,
    isDeleted: false,
    viewAccess: "creator",
    editAccess: "creator",
    permissions: ["document::admin", "document::edit", "document::view"],
  };
}

/** The address a local image is shown by; only this machine can load it. */
function localImageUrl(publicID: string, imageId: string): string {
  return `local://${publicID}/${imageId}`;
}

interface LocalRecordsDeps {
  documents: {
    get(id: string): Promise<LocalDocumentRecord | undefined>;
    getAllSortedByUpdatedAt(): Promise<LocalDocumentRecord[]>;
    add(r: LocalDocumentRecord): Promise<unknown>;
    put(r: LocalDocumentRecord): Promise<unknown>;
    delete(id: string): Promise<unknown>;
  };
  images: {
    put(r: LocalImageRecord): Promise<unknown>;
    deleteByDocumentID(id: string): Promise<unknown>;
  };
  /** Removes the document's content database (named by its id). */
  deleteContentDatabase(id: string): Promise<unknown>;
  broadcast(type: MetadataNoticeType, publicID: string): void;
  /** The local full-text index; it lives above this folder, so it is handed in. */
  search(query: string): Promise<SearchResult[]>;
  now?: () => Date;
  newId?: () => string;
}

const ok = <T>(data: T): RecordAnswer<T> => ({ status: 200, data });
const notFound = (): RecordAnswer<null> => ({ status: 404, data: null });

export function createLocalRecords(deps: LocalRecordsDeps): DocumentRecords {
  const now = () => (deps.now ? deps.now() : new Date()).toISOString();
  const newId = deps.newId ?? generateId;

  // An update reads and then writes the record in two steps: two updates of one
  // document at once (a title and an edit time) would each write back the other's
  // old value. Updates of one document therefore run one after another.
  const updating = new Map<string, Promise<unknown>>();
  function oneAtATime<T>(id: string, run: () => Promise<T>): Promise<T> {
    const previous = updating.get(id) ?? Promise.resolve();
    const next = previous.catch(() => undefined).then(run);
    updating.set(id, next);
    void next
      .finally(() => {
        if (updating.get(id) === next) updating.delete(id);
      })
      .catch(() => undefined);
    return next;
  }

  return {
    home: "local",
    async list() {
      return ok((await deps.documents.getAllSortedByUpdatedAt()).map(localToDocumentRecord));
    },
    async get(publicID) {
      const record = await deps.documents.get(publicID);
      return record ? ok(localToDocumentRecord(record)) : notFound();
    },
    async create() {
      const at = now();
      const record: LocalDocumentRecord = { publicID: newId(), title: "Untitled", emojiIcon: "📄", createdAt: at, updatedAt: at, editedAt: at };
      await deps.documents.add(record);
      deps.broadcast("document-created", record.publicID);
      return ok(localToDocumentRecord(record));
    },
    update(publicID, changes) {
      return oneAtATime(publicID, async () => {
        const record = await deps.documents.get(publicID);
        if (!record) return notFound();
        // Access settings have no meaning on this machine: only the creator sees a local document.
        const next: LocalDocumentRecord = { ...record, updatedAt: now() };
        if (typeof changes.title === "string") next.title = changes.title;
        if (typeof changes.emojiIcon === "string") next.emojiIcon = changes.emojiIcon;
        if (typeof changes.updatedEditedAt === "string") next.editedAt = changes.updatedEditedAt;
        await deps.documents.put(next);
        deps.broadcast("document-updated", publicID);
        return ok(localToDocumentRecord(next));
      });
    },
    async delete(publicID) {
      const record = await deps.documents.get(publicID);
      if (!record) return notFound();
      await deps.documents.delete(publicID);
      await deps.images.deleteByDocumentID(publicID);
      await deps.deleteContentDatabase(publicID);
      deps.broadcast("document-deleted", publicID);
      return ok(localToDocumentRecord(record));
    },
    search: (query) => deps.search(query),
    async storeImage(publicID, image) {
      await deps.images.put({ id: image.id, documentID: publicID, blob: image.blob, mimeType: image.mimeType, createdAt: now() });
      return { ok: true, url: localImageUrl(publicID, image.id) };
    },
  };
}
