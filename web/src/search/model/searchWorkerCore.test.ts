import { afterEach, describe, expect, it, vi } from "vitest";
import { inProcessWorker, memoryImageStore } from "./testing/inProcessWorker";
import type { WorkerMessage, WorkerRequest } from "./workerProtocol";

async function core(options: Parameters<typeof inProcessWorker>[0] = {}) {
  const worker = inProcessWorker(options);
  const answers: WorkerMessage[] = [];
  worker.onmessage = (e) => answers.push(e.data as WorkerMessage);
  const c = await worker.core;
  let id = 0;
  const send = async (body: Record<string, unknown>) => {
    await c.handle({ id: ++id, ...body } as WorkerRequest);
    await new Promise((r) => queueMicrotask(() => r(undefined)));
    return answers.find((a) => "id" in a && a.id === id)!;
  };
  const rows = async (sql: string) =>
    ((await send({ type: "exec", sql, returnValue: "resultRows" })) as { result: { resultRows: unknown[] } }).result.resultRows;
  return { core: c, send, rows };
}

afterEach(() => {
  vi.useRealTimers();
});

describe("SearchWorkerCore", () => {
  it("runs a batch as one transaction, also inside one the caller opened", async () => {
    const { send, rows } = await core();
    await send({ type: "exec", sql: "CREATE TABLE t (x)" });
    const failed = await send({
      type: "batch",
      statements: [{ sql: "INSERT INTO t VALUES (?)", bind: [1] }, { sql: "INSERT INTO missing VALUES (2)" }],
    });
    expect(failed).toMatchObject({ error: expect.stringContaining("missing") });
    expect(await rows("SELECT x FROM t")).toEqual([]);

    await send({ type: "exec", sql: "BEGIN" });
    expect(await send({ type: "batch", statements: [{ sql: "INSERT INTO t VALUES (?)", bind: [3] }] })).not.toHaveProperty("error");
    await send({ type: "exec", sql: "ROLLBACK" });
    expect(await rows("SELECT x FROM t")).toEqual([]);
  });

  it("saves the image during a steady stream of writes, not only after it stops", async () => {
    const images = memoryImageStore();
    const { send } = await core({ imageStore: images, saveDelayMs: 100 });
    vi.useFakeTimers();
    await send({ type: "exec", sql: "CREATE TABLE t (x)" });
    // A write every 60 ms keeps pushing a 100 ms trailing save back.
    for (let i = 0; i < 10; i++) {
      await send({ type: "batch", statements: [{ sql: "INSERT INTO t VALUES (?)", bind: [i] }] });
      await vi.advanceTimersByTimeAsync(60);
    }
    expect(images.saves).toBe(1);
    await vi.advanceTimersByTimeAsync(100);
    expect(images.saves).toBe(2);
  });
});
