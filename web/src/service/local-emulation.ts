// Answers document requests in the browser for the local space, from the local store.
// Returns null for a route it does not know.
import { generateId } from "../document/ids";
import type { LocalDocumentRecord } from "../storage/local-stores";
import type { MetadataNoticeType } from "../storage/metadata-channel";
import { localToDocumentRecord } from "../storage/local-records";

export interface ServiceAnswer<T = unknown> {
  data: T;
  status: number;
  headers: Record<string, string>;
}

export interface LocalEmulationDeps {
  documents: {
    get(id: string): Promise<LocalDocumentRecord | undefined>;
    getAllSortedByUpdatedAt(): Promise<LocalDocumentRecord[]>;
    add(r: LocalDocumentRecord): Promise<unknown>;
    put(r: LocalDocumentRecord): Promise<unknown>;
    delete(id: string): Promise<unknown>;
  };
  images: { deleteByDocumentID(id: string): Promise<unknown> };
  deleteContentDatabase(id: string): Promise<unknown>;
  broadcast(type: MetadataNoticeType, publicID: string): void;
  search(query: string): Promise<unknown[]>;
  now?: () => Date;
  newId?: () => string;
}

export type LocalEmulation = (method: string, path: string, bodyText: string | undefined) => Promise<ServiceAnswer | null>;

const ok = <T>(data: T, status = 200): ServiceAnswer<T> => ({ data, status, headers: {} });
const notFound = (): ServiceAnswer<null> => ok(null, 404);

function parseBody(text: string | undefined): Record<string, unknown> {
  if (!text) return {};
  const v = JSON.parse(text) as unknown;
  return v && typeof v === "object" ? (v as Record<string, unknown>) : {};
}

export function createLocalEmulation(deps: LocalEmulationDeps): LocalEmulation {
  const now = () => (deps.now ? deps.now() : new Date()).toISOString();
  const newId = deps.newId ?? generateId;

  // A record update reads and then writes the record in two steps: two updates of one
  // document at once (a title and an edit time) would each write back the other's old
  // value. Updates of one document therefore run one after another.
  const updating = new Map<string, Promise<unknown>>();
  function oneAtATime<T>(id: string, run: () => Promise<T>): Promise<T> {
    const previous = updating.get(id) ?? Promise.resolve();
    const next = previous.catch(() => undefined).then(run);
    updating.set(id, next);
    void next.finally(() => {
      if (updating.get(id) === next) updating.delete(id);
    }).catch(() => undefined);
    return next;
  }

  async function documentRoute(method: string, id: string, rest: string, bodyText?: string): Promise<ServiceAnswer | null> {
    if (rest === "" && method === "PUT") return oneAtATime(id, () => recordRoute(method, id, rest, bodyText));
    return recordRoute(method, id, rest, bodyText);
  }

  async function recordRoute(method: string, id: string, rest: string, bodyText?: string): Promise<ServiceAnswer | null> {
    if (rest === "") {
      const record = await deps.documents.get(id);
      if (method === "GET") return record ? ok(localToDocumentRecord(record)) : notFound();
      if (method === "PUT") {
        if (!record) return notFound();
        const body = parseBody(bodyText);
        const next: LocalDocumentRecord = { ...record, updatedAt: now() };
        if (typeof body.title === "string") next.title = body.title;
        if (typeof body.emojiIcon === "string") next.emojiIcon = body.emojiIcon;
        if (typeof body.updatedEditedAt === "string") next.editedAt = body.updatedEditedAt;
        await deps.documents.put(next);
        deps.broadcast("document-updated", id);
        return ok(localToDocumentRecord(next));
      }
      if (method === "DELETE") {
        if (!record) return notFound();
        await deps.documents.delete(id);
        await deps.images.deleteByDocumentID(id);
        await deps.deleteContentDatabase(id);
        deps.broadcast("document-deleted", id);
        return ok(localToDocumentRecord(record));
      }
      return null;
    }
    if (method === "GET" && rest === "/current-content") return ok({ contentAsBase64: "", stateVectorAsBase64: "" });
    if (method === "GET" && rest === "/current-state-vector") return ok({ stateVectorAsBase64: "" });
    if (method === "POST" && rest === "/state-update") return ok({ stateVectorAsBase64: "", updateAsBase64: "" });
    if (method === "POST" && rest === "/image/presigned-upload") {
      const body = parseBody(bodyText);
      return ok({ url: `local://${id}/${String(body.key ?? "")}` });
    }
    return null;
  }

  return async (rawMethod, path, bodyText) => {
    const method = rawMethod.toUpperCase();
    const pathname = path.split("?")[0];
    const doc = /^\/document\/([^/]+)(\/.*)?$/.exec(pathname);
    if (doc) return documentRoute(method, decodeURIComponent(doc[1]), doc[2] ?? "", bodyText);
    if (method === "GET" && pathname === "/my/documents") {
      return ok((await deps.documents.getAllSortedByUpdatedAt()).map(localToDocumentRecord));
    }
    if (method === "POST" && pathname === "/document") {
      const at = now();
      const record: LocalDocumentRecord = {
        publicID: newId(),
        title: "Untitled",
        emojiIcon: "📄",
        createdAt: at,
        updatedAt: at,
        editedAt: at,
      };
      await deps.documents.add(record);
      deps.broadcast("document-created", record.publicID);
      return ok(localToDocumentRecord(record));
    }
    if (method === "GET" && pathname === "/health") return ok({ status: "healthy", version: "local" });
    if (method === "POST" && pathname.startsWith("/search")) {
      const query = parseBody(bodyText).query;
      return ok({ results: await deps.search(typeof query === "string" ? query : "") });
    }
    if (method === "GET" && pathname === "/spellcheck") return ok({ suggestions: [] });
    if (method === "POST" && (pathname === "/api/log" || pathname === "/api/log/batch")) return ok({ success: true });
    return null;
  };
}
