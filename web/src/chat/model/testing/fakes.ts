import type { ChatBlobStore } from "../blobStore";
import { createChatStore } from "../chatStore";
import type { KeyValueStorage } from "../keyValue";
import { ChatStorageErrors } from "../storageErrors";

/** Local storage in a map; `quota` (characters per value) makes larger writes throw like a full store. */
class FakeStorage implements KeyValueStorage {
  readonly map = new Map<string, string>();
  quota = Infinity;
  writes = 0;
  getItem(key: string): string | null {
    return this.map.get(key) ?? null;
  }
  setItem(key: string, value: string): void {
    if (value.length > this.quota) throw new Error("QuotaExceededError");
    this.writes++;
    this.map.set(key, value);
  }
  removeItem(key: string): void {
    this.map.delete(key);
  }
  json(key: string): unknown {
    const v = this.map.get(key);
    return v === undefined ? undefined : JSON.parse(v);
  }
}

class FakeBlobs implements ChatBlobStore {
  readonly map = new Map<string, unknown>();
  failPuts = false;
  async put(ref: string, value: unknown): Promise<void> {
    await Promise.resolve();
    if (this.failPuts) throw new Error("disk full");
    this.map.set(ref, structuredClone(value));
  }
  async get(ref: string): Promise<unknown> {
    return this.map.get(ref);
  }
  async delete(refs: string[]): Promise<void> {
    for (const r of refs) this.map.delete(r);
  }
}

export function fakeChatStore(now = () => 1_000) {
  const storage = new FakeStorage();
  const blobs = new FakeBlobs();
  const errors = new ChatStorageErrors();
  const reported: string[] = [];
  errors.subscribe((m) => reported.push(m));
  let n = 0;
  const store = createChatStore({ storage: () => storage, blobs, errors, now, newRef: () => `ref-${++n}` });
  return { storage, blobs, errors, reported, store };
}
