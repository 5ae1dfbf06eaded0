// Dedicated worker entry: loads SQLite's wasm from "/sqlite-wasm/" (a fixed path the
// asset table serves, independent of the hashed bundle names) and serves requests.
import sqlite3InitModule from "@sqlite.org/sqlite-wasm";
import { answerContentRequest, isContentRequest } from "./contentSentences";
import { SearchWorkerCore } from "./searchWorkerCore";
import { indexedDbImageStore } from "./searchImageStore";
import { classifyInitError, errorMessage, type WorkerMessage } from "./workerProtocol";

const scope = self as unknown as DedicatedWorkerGlobalScope;
const post = (m: WorkerMessage) => scope.postMessage(m);
let core: SearchWorkerCore | null = null;
const queue: unknown[] = [];
let chain: Promise<void> = Promise.resolve();

// Requests are handled one at a time, in arrival order: SQLite calls are synchronous
// but closing and saving the image are not.
function enqueue(message: unknown): void {
  chain = chain.then(() => core?.handle(message)).catch(() => undefined);
}

scope.onmessage = (e: MessageEvent) => {
  if (isContentRequest(e.data)) void answerContentRequest(e.data, post);
  else if (core) enqueue(e.data);
  else queue.push(e.data);
};

(async () => {
  try {
    const sqlite3 = await sqlite3InitModule({
      locateFile: (file: string) => `/sqlite-wasm/${file}`,
      print: () => {},
      printErr: (...args: unknown[]) => console.warn("[SearchWorker]", ...args),
    } as never);
    const c = new SearchWorkerCore({ sqlite3, post, imageStore: indexedDbImageStore });
    await c.start();
    core = c;
    for (const m of queue.splice(0)) enqueue(m);
  } catch (err) {
    post({ type: "init-error", error: errorMessage(err), errorType: classifyInitError(err) });
  }
})();
