// Runs the real worker body with the real SQLite build in this thread, behind the
// same message interface as a dedicated worker. Messages are cloned as postMessage would.
import sqlite3InitModule from "@sqlite.org/sqlite-wasm";
import { answerContentRequest, isContentRequest } from "../contentSentences";
import type { WorkerLike } from "../localFts5Search";
import { SearchWorkerCore, type ImageStore } from "../searchWorkerCore";

let sqlitePromise: Promise<unknown> | null = null;
function loadSqlite(): Promise<unknown> {
  sqlitePromise ??= sqlite3InitModule({ print: () => {}, printErr: () => {} } as never);
  return sqlitePromise;
}

export function memoryImageStore(): ImageStore & { bytes: Uint8Array | null; saves: number } {
  const store = {
    bytes: null as Uint8Array | null,
    saves: 0,
    async load() {
      return store.bytes;
    },
    async save(b: Uint8Array) {
      store.bytes = b.slice();
      store.saves++;
    },
  };
  return store;
}

export interface InProcessWorkerOptions {
  imageStore?: ImageStore;
  /** Replaces the SQLite module, e.g. to simulate a pool that refuses to install. */
  patchSqlite?: (sqlite3: any) => any;
  saveDelayMs?: number;
}

export function inProcessWorker(options: InProcessWorkerOptions = {}): WorkerLike & { core: Promise<SearchWorkerCore> } {
  let chain = Promise.resolve();
  const worker = {
    onmessage: null as WorkerLike["onmessage"],
    onerror: null as WorkerLike["onerror"],
    terminated: false,
    core: null as unknown as Promise<SearchWorkerCore>,
    postMessage(message: unknown) {
      const copy = structuredClone(message);
      // As in the worker entry: content reads do not wait behind the SQLite queue.
      if (isContentRequest(copy)) void answerContentRequest(copy, deliver);
      else chain = chain.then(async () => (await worker.core).handle(copy));
    },
    terminate() {
      worker.terminated = true;
    },
  };
  const deliver = (m: unknown) => {
    const copy = structuredClone(m);
    queueMicrotask(() => {
      if (!worker.terminated) worker.onmessage?.({ data: copy });
    });
  };
  worker.core = (async () => {
    const base = await loadSqlite();
    const sqlite3 = options.patchSqlite ? options.patchSqlite(base) : base;
    const core = new SearchWorkerCore({
      sqlite3,
      post: deliver,
      imageStore: options.imageStore,
      saveDelayMs: options.saveDelayMs ?? 5,
    });
    await core.start();
    return core;
  })();
  return worker;
}
