import assert from "node:assert/strict";
import path from "node:path";
import { test } from "node:test";
import { Sidecar, tempDir } from "./harness";

const T = { timeout: 30_000 };

test("a missing Claude Code fails the start with a message saying what to do", T, async () => {
  const dir = tempDir();
  const cases: Array<[string | undefined, RegExp]> = [
    [path.join(dir, "nowhere", "cli.js"), /Claude Code was not found at .*nowhere\/cli\.js\. Reinstall Tessel Docs/],
    ["", /CLAUDE_CLI_PATH is not set/],
  ];
  for (const [cliPath, message] of cases) {
    const sc = new Sidecar(dir, {}, { CLAUDE_CLI_PATH: cliPath });
    const r = await sc.response(sc.init());
    assert.match(r.error!.message, message);
    assert.equal(typeof r.error!.code, "number");
    assert.equal(await sc.close(), 0);
  }
});

test("Claude Code failures become error responses of the request that started the turn", T, async () => {
  const sc = new Sidecar(tempDir(), {
    turns: [
      { when: "first", steps: [{ error: "Not logged in · Please run /login" }] },
      { when: "hello", steps: [{ text: "hi" }] },
      { when: "busy", steps: [{ error: "API Error: Rate limit reached", errorKind: "rate_limit" }] },
    ],
  });
  // Before any output: the start itself fails, where the user sees it.
  const failed = await sc.response(sc.init({ message: "first" }));
  assert.match(failed.error!.message, /^The agent is not connected yet\. Open “Connect the agent”.*\(Not logged in · Please run \/login\)$/);
  assert.equal(sc.notifications("stream_chunk").filter((c) => c.params.chunk !== "").length, 0, "the error text is not streamed as a reply");

  const id = await sc.sessionId(sc.init({ message: "hello" }));
  await sc.doneCount(id, 1);
  const sendId = sc.send(id, "busy?");
  const r = await sc.response(sendId);
  assert.match(r.error!.message, /usage limit/);
  await sc.doneCount(id, 2); // the turn still ends for the interface
  await sc.close();
});

test("Claude Code dying fails the waiting request instead of leaving it hanging", T, async () => {
  const dir = tempDir();
  const atStart = new Sidecar(dir, { exitAtStart: 3 });
  const r = await atStart.response(atStart.init());
  assert.match(r.error!.message, /^Claude Code stopped unexpectedly\. .*exited with code 3.*scripted crash at start/);
  await atStart.close();

  const midTurn = new Sidecar(dir, { turns: [{ steps: [{ text: "ok" }] }, { steps: [{ text: "half" }, { exit: 1 }] }] });
  const id = await midTurn.sessionId(midTurn.init());
  await midTurn.doneCount(id, 1);
  const sendId = midTurn.send(id, "go");
  assert.match((await midTurn.response(sendId)).error!.message, /stopped unexpectedly/);
  await midTurn.doneCount(id, 2);
  // The next message takes the conversation up again in a new Claude Code process.
  const again = midTurn.send(id, "again");
  assert.deepEqual((await midTurn.response(again)).result, {});
  assert.equal(midTurn.cliLog().filter((e) => e.kind === "start" && e.argv.includes(`--resume=${id}`)).length, 1);
  await midTurn.close();
});

test("protocol edge cases: bad lines get error answers, ids come back as strings, blank and CRLF lines are fine", T, async () => {
  const sc = new Sidecar(tempDir(), { turns: [{ steps: [{ text: "ok" }] }] });
  sc.write("this is not json");
  sc.write("");
  sc.write("[1,2]");
  sc.write(JSON.stringify({ jsonrpc: "2.0", method: "no_such_method", params: {}, id: "m1" }));
  sc.write(JSON.stringify({ jsonrpc: "2.0", method: "send_message", params: { session_id: 5 }, id: 7 }));
  sc.write(JSON.stringify({ jsonrpc: "2.0", method: "send_message", params: null, id: "p1" }) + "\r");
  sc.write(JSON.stringify({ jsonrpc: "2.0", method: "cancel_request", params: { session_id: "nobody" }, id: "c1" }));
  const byId = async (id: string) => (await sc.response(id)).error?.message ?? "ok";
  assert.match(await byId("m1"), /Unknown method: no_such_method/);
  assert.match(await byId("7"), /"session_id" must be a string/);
  assert.match(await byId("p1"), /expected an object/);
  assert.equal(await byId("c1"), "ok");
  const anonymous = sc.lines.filter((l) => l.id === null).map((l) => l.error!.code);
  assert.deepEqual(anonymous, [-32700, -32600]);
  await sc.close();
});
