// Runs argon2id off the event loop: a hash takes a few hundred milliseconds of CPU,
// during which the main thread must keep relaying document edits.
import { parentPort } from "node:worker_threads";
import { argon2id, argon2Verify } from "hash-wasm";

parentPort.on("message", async ({ id, op, password, salt, hash, params }) => {
  try {
    const result = op === "hash" ? await argon2id({ ...params, password, salt, outputType: "encoded" }) : await argon2Verify({ password, hash });
    parentPort.postMessage({ id, result });
  } catch (err) {
    parentPort.postMessage({ id, error: String(err && err.message ? err.message : err) });
  }
});
