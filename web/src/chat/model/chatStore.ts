// Chat threads and messages, kept only on this machine in local storage.
// Reads never throw (damaged or missing values read as empty); a refused write
// keeps the earlier value and is reported through `errors`.
import { randomUuid } from "../../document/ids";
import { PendingBlobs, indexedDbBlobStore, type ChatBlobStore } from "./blobStore";
import { browserLocalStorage, type KeyValueStorage } from "./keyValue";
import { chatStorageErrors, type ChatStorageErrors } from "./storageErrors";
import { isStoredAttachment, type ChatMessageRecord, type ChatThreadRecord, type FileAttachment } from "./types";

export const THREADS_KEY = "tessel-chat-threads:";
export const MESSAGES_KEY = "tessel-chat-messages:";
const PANEL_EXPANDED_KEY = "tessel-chat-panel-expanded:";
const LAST_SESSION_KEY = "tessel-chat-last-session:";
const LAST_DIRECTORY_KEY = "tessel-chat-last-directory:";
const UNSENT_KEY = "tessel-chat-unsent:";
export const PANEL_WIDTH_KEY = "tessel-chat-panel-width";
export const MODEL_KEY = "tessel-chat-model";
export const PERMISSION_MODE_KEY = "tessel-chat-permission-mode";
export const PLAN_MODE_KEY = "tessel-chat-plan-mode";

/** Tool inputs and results longer than this (as JSON text) are kept in IndexedDB. */
const LARGE_VALUE_CHARS = 16 * 1024;

interface ChatStoreDeps {
  storage?: () => KeyValueStorage | null;
  blobs?: ChatBlobStore;
  errors?: ChatStorageErrors;
  now?: () => number;
  newRef?: () => string;
}

const isObject = (v: unknown): v is Record<string, unknown> => typeof v === "object" && v !== null && !Array.isArray(v);
const nonEmpty = (v: unknown): string | undefined => (typeof v === "string" && v !== "" ? v : undefined);
const errorText = (e: unknown) => (e instanceof Error ? e.message : String(e));

export function createChatStore(deps: ChatStoreDeps = {}) {
  const storage = deps.storage ?? browserLocalStorage;
  const errors = deps.errors ?? chatStorageErrors;
  const now = deps.now ?? Date.now;
  const newRef = deps.newRef ?? randomUuid;
  const blobs = new PendingBlobs(deps.blobs ?? indexedDbBlobStore(), (m) => errors.report(m));
  // The stored reference of a value already offloaded, so writing the same
  // in-memory message again does not store its bytes a second time.
  const refOf = new WeakMap<object, string>();

  function get(key: string): string | null {
    try {
      return storage()?.getItem(key) ?? null;
    } catch {
      return null;
    }
  }

  function set(key: string, value: string, what: string): boolean {
    try {
      const s = storage();
      if (!s) throw new Error("local storage is not available");
      s.setItem(key, value);
      return true;
    } catch (e) {
      errors.report(`${what} could not be saved: ${errorText(e)}`);
      return false;
    }
  }

  function remove(key: string): void {
    try {
      storage()?.removeItem(key);
    } catch {
      // Nothing to keep: the value is simply left behind.
    }
  }

  function readJsonArray(key: string): unknown[] {
    const text = get(key);
    if (text === null) return [];
    try {
      const parsed = JSON.parse(text) as unknown;
      return Array.isArray(parsed) ? parsed : [];
    } catch {
      return [];
    }
  }

  // ---- messages -------------------------------------------------------------

  const writing = new Map<object, Promise<void>>();

  function offload(value: object): string {
    const known = refOf.get(value);
    if (known) return known;
    const ref = newRef();
    refOf.set(value, ref);
    const put = blobs.put(ref, value);
    writing.set(value, put);
    void put.then(() => writing.delete(value));
    return ref;
  }

  /**
   * Writes a message's attachment bytes to IndexedDB and resolves once they are
   * there, so a window closed right after the message goes keeps them; the
   * message list written later refers to the same records.
   */
  async function saveAttachments(list: FileAttachment[]): Promise<void> {
    await Promise.all(list.map((a) => writing.get(a) ?? (refOf.has(a) ? undefined : (offload(a), writing.get(a)))));
  }

  // A value read back from IndexedDB is known to be large without measuring it again.
  const isLarge = (value: object) => refOf.has(value) || JSON.stringify(value).length > LARGE_VALUE_CHARS;

  function storedForm(m: ChatMessageRecord): ChatMessageRecord {
    const { elapsedTime: _inMemoryOnly, ...out } = m;
    if (m.attachments) {
      out.attachments = m.attachments.map((a) => (isStoredAttachment(a) ? a : { media_type: a.media_type, dataRef: offload(a) }));
    }
    if (m.toolInput && isLarge(m.toolInput)) {
      delete out.toolInput;
      out.toolInputRef = offload(m.toolInput);
    }
    if (m.toolResult && isLarge(m.toolResult)) {
      delete out.toolResult;
      out.toolResultRef = offload(m.toolResult);
    }
    return out;
  }

  function refsOf(list: ChatMessageRecord[]): string[] {
    const refs: string[] = [];
    for (const m of list) {
      for (const a of m.attachments ?? []) if (isStoredAttachment(a)) refs.push(a.dataRef);
      if (m.toolInputRef) refs.push(m.toolInputRef);
      if (m.toolResultRef) refs.push(m.toolResultRef);
    }
    return refs;
  }

  /** The stored list as kept: large parts are references (see `loadChatMessages`). */
  function readChatMessages(sessionId: string): ChatMessageRecord[] {
    if (!sessionId) return [];
    return readJsonArray(MESSAGES_KEY + sessionId).filter((m): m is ChatMessageRecord => isObject(m) && typeof m.id === "string");
  }

  /** Writes the whole list; returns whether local storage took it. */
  function writeChatMessages(sessionId: string, list: ChatMessageRecord[]): boolean {
    if (!sessionId) return false;
    return set(MESSAGES_KEY + sessionId, JSON.stringify(list.map(storedForm)), "The conversation");
  }

  /** The stored list with attachment bytes and large tool data read back. */
  async function loadChatMessages(sessionId: string): Promise<ChatMessageRecord[]> {
    const list = readChatMessages(sessionId);
    const fetch = async (ref: string): Promise<unknown> => {
      try {
        return await blobs.get(ref);
      } catch {
        return undefined;
      }
    };
    return Promise.all(
      list.map(async (m) => {
        const out: ChatMessageRecord = { ...m };
        if (m.attachments) {
          out.attachments = await Promise.all(
            m.attachments.map(async (a) => {
              if (!isStoredAttachment(a)) return a;
              const value = await fetch(a.dataRef);
              const full: FileAttachment = {
                media_type: a.media_type,
                data: isObject(value) && typeof value.data === "string" ? value.data : "",
              };
              refOf.set(full, a.dataRef);
              return full;
            }),
          );
        }
        for (const [refKey, key] of [
          ["toolInputRef", "toolInput"],
          ["toolResultRef", "toolResult"],
        ] as const) {
          const ref = m[refKey];
          if (!ref) continue;
          const value = await fetch(ref);
          if (isObject(value)) {
            refOf.set(value, ref);
            (out as unknown as Record<string, unknown>)[key] = value;
            delete out[refKey];
          }
        }
        return out;
      }),
    );
  }

  function removeChatMessages(sessionId: string): void {
    if (!sessionId) return;
    const refs = refsOf(readChatMessages(sessionId));
    remove(MESSAGES_KEY + sessionId);
    blobs.delete(refs);
  }

  /** Moves a session's list to a new id; the old key goes only once the new one is written. */
  function moveChatMessages(oldId: string, newId: string): void {
    if (!oldId || !newId || oldId === newId) return;
    if (get(MESSAGES_KEY + newId) !== null) return;
    const text = get(MESSAGES_KEY + oldId);
    if (text === null) return;
    if (set(MESSAGES_KEY + newId, text, "The conversation")) remove(MESSAGES_KEY + oldId);
  }

  // ---- threads --------------------------------------------------------------

  function readChatThreads(documentPublicId: string): ChatThreadRecord[] {
    if (!documentPublicId) return [];
    try {
      const key = THREADS_KEY + documentPublicId;
      if (get(key) === null) return [];
      let changed = false;
      const byId = new Map<string, ChatThreadRecord>();
      for (const element of readJsonArray(key)) {
        if (!isObject(element)) continue;
        const a = nonEmpty(element.sessionId);
        const g = nonEmpty(element.agentSessionId);
        const id = g !== undefined && g !== a ? g : a;
        if (id === undefined) continue;
        if (a !== undefined && a !== id) {
          changed = true;
          moveChatMessages(a, id);
        }
        if ("agentSessionId" in element) changed = true;
        const createdAt = typeof element.createdAt === "number" ? element.createdAt : now();
        const record: ChatThreadRecord = {
          sessionId: id,
          title: typeof element.title === "string" ? element.title : null,
          directory: typeof element.directory === "string" ? element.directory : null,
          lastMessageTime: typeof element.lastMessageTime === "number" ? element.lastMessageTime : createdAt,
          createdAt,
        };
        const earlier = byId.get(id);
        if (earlier) {
          // A migrated record can land on the id of one already there: keep
          // one record per session, with the newest time and any known title.
          changed = true;
          earlier.lastMessageTime = Math.max(earlier.lastMessageTime, record.lastMessageTime);
          earlier.title ??= record.title;
          earlier.directory ??= record.directory;
        } else {
          byId.set(id, record);
        }
      }
      const list = [...byId.values()].sort((x, y) => y.lastMessageTime - x.lastMessageTime);
      if (changed) writeChatThreads(documentPublicId, list);
      return list;
    } catch {
      return [];
    }
  }

  function writeChatThreads(documentPublicId: string, list: ChatThreadRecord[]): boolean {
    if (!documentPublicId) return false;
    return set(THREADS_KEY + documentPublicId, JSON.stringify(list), "The thread list");
  }

  function saveChatThread(documentPublicId: string, record: ChatThreadRecord): boolean {
    if (!documentPublicId || !record.sessionId) return false;
    const list = readChatThreads(documentPublicId);
    const at = list.findIndex((t) => t.sessionId === record.sessionId);
    if (at >= 0) list[at] = record;
    else list.push(record);
    return writeChatThreads(documentPublicId, list);
  }

  function deleteChatThread(documentPublicId: string, sessionId: string): void {
    if (!documentPublicId || !sessionId) return;
    writeChatThreads(
      documentPublicId,
      readChatThreads(documentPublicId).filter((t) => t.sessionId !== sessionId),
    );
    removeChatMessages(sessionId);
  }

  // ---- per-document settings ------------------------------------------------

  const readChatPanelExpanded = (documentPublicId: string): boolean => !!documentPublicId && get(PANEL_EXPANDED_KEY + documentPublicId) === "true";
  const writeChatPanelExpanded = (documentPublicId: string, expanded: boolean): void => {
    if (documentPublicId) set(PANEL_EXPANDED_KEY + documentPublicId, expanded ? "true" : "false", "The chat panel state");
  };
  const readLastChatSession = (documentPublicId: string): string | null => (documentPublicId ? get(LAST_SESSION_KEY + documentPublicId) : null);
  const writeLastChatSession = (documentPublicId: string, sessionId: string | null): void => {
    if (!documentPublicId) return;
    if (sessionId === null) remove(LAST_SESSION_KEY + documentPublicId);
    else set(LAST_SESSION_KEY + documentPublicId, sessionId, "The last open thread");
  };
  /** A first message whose conversation never started, kept for the document's next one. */
  const readUnsentMessage = (documentPublicId: string): string | null => (documentPublicId ? get(UNSENT_KEY + documentPublicId) : null);
  /** Null forgets it (once something was sent). */
  const keepUnsentMessage = (documentPublicId: string, text: string | null): void => {
    if (!documentPublicId) return;
    if (text === null) remove(UNSENT_KEY + documentPublicId);
    else set(UNSENT_KEY + documentPublicId, text, "The unsent message");
  };
  const readLastChatDirectory = (documentPublicId: string): string | null => (documentPublicId ? get(LAST_DIRECTORY_KEY + documentPublicId) : null);
  const writeLastChatDirectory = (documentPublicId: string, path: string): void => {
    if (documentPublicId) set(LAST_DIRECTORY_KEY + documentPublicId, path, "The chosen folder");
  };

  return {
    readChatThreads,
    writeChatThreads,
    saveChatThread,
    deleteChatThread,
    readChatMessages,
    loadChatMessages,
    saveAttachments,
    writeChatMessages,
    removeChatMessages,
    moveChatMessages,
    readChatPanelExpanded,
    writeChatPanelExpanded,
    readLastChatSession,
    writeLastChatSession,
    readLastChatDirectory,
    writeLastChatDirectory,
    readUnsentMessage,
    keepUnsentMessage,
    /** Resolves once every IndexedDB write started so far has ended (tests, shutdown). */
    settled: () => blobs.settled(),
    errors,
  };
}

export type ChatStore = ReturnType<typeof createChatStore>;

/** The window's chat store over local storage and IndexedDB. */
export const chatStore: ChatStore = createChatStore();

export const {
  readChatThreads,
  writeChatThreads,
  saveChatThread,
  deleteChatThread,
  readChatMessages,
  loadChatMessages,
  writeChatMessages,
  removeChatMessages,
  moveChatMessages,
  readChatPanelExpanded,
  writeChatPanelExpanded,
  readLastChatSession,
  writeLastChatSession,
  readLastChatDirectory,
  writeLastChatDirectory,
} = chatStore;
