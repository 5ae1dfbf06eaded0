import assert from "node:assert/strict";
import { existsSync } from "node:fs";
import path from "node:path";
import { test } from "node:test";
import { Sidecar, tempDir } from "./harness";

const T = { timeout: 30_000 };

test("cancel interrupts the running turn, abandons its waiting tool call and ends it with a done chunk", T, async () => {
  const sc = new Sidecar(tempDir(), {
    turns: [
      { steps: [{ text: "first" }] },
      { steps: [{ text: "working on it" }, { tool: "mcp__tessel-document__insert_line", input: { markup: "x", line: 1 } }, { text: "never said" }] },
      { steps: [{ text: "after cancel" }] },
    ],
  });
  const id = await sc.sessionId(sc.init());
  await sc.doneCount(id, 1);
  const sendId = sc.send(id, "edit it");
  await sc.waitFor((l) => l.method === "tool_request", "tool request");
  // The editor never answers; only the cancel can end this turn.
  const cancelId = sc.request("cancel_request", { session_id: id });
  assert.deepEqual((await sc.response(cancelId)).result, {});
  await sc.doneCount(id, 2);
  assert.deepEqual((await sc.response(sendId)).result, {}, "a cancelled turn is not an error");
  assert.ok(sc.cliLog().some((e) => e.kind === "in" && e.msg.request?.subtype === "interrupt"));
  const abandoned = sc.cliLog().find((e) => e.kind === "tool_result")!;
  assert.equal(abandoned.result.isError, true);
  assert.match(abandoned.result.content[0].text, /cancelled/);
  assert.doesNotMatch(sc.text(id), /never said/);
  // The editor finishing the cancelled call afterwards is no error.
  const request = sc.notifications("tool_request", id)[0];
  const lateId = sc.request("tool_result", { session_id: id, request_id: request.params.request_id, result: { success: true } });
  assert.deepEqual((await sc.response(lateId)).result, {});

  // The session goes on afterwards.
  const again = sc.send(id, "go on");
  await sc.doneCount(id, 3);
  assert.deepEqual((await sc.response(again)).result, {});
  assert.match(sc.text(id), /after cancel$/);
  // Cancelling with nothing running is harmless.
  assert.deepEqual((await sc.response(sc.request("cancel_request", { session_id: id }))).result, {});
  await sc.close();
});

test("a follow-up carries the editor's latest document and switches the model; stop then ends the session", T, async () => {
  const sc = new Sidecar(tempDir(), { turns: [{ steps: [{ text: "hi" }] }, { steps: [{ text: "seen" }] }] });
  const id = await sc.sessionId(sc.init());
  await sc.doneCount(id, 1);
  const upd = sc.request("update_document", { session_id: id, document_content: "0 | # Plan\n1 | New intro", emoji_icon: "📝" });
  assert.deepEqual((await sc.response(upd)).result, {});
  sc.send(id, "and now?", { model: "claude-haiku-4-5-20251001" });
  await sc.doneCount(id, 2);
  const inputs = sc
    .cliLog()
    .filter((e) => e.kind === "in")
    .map((e) => e.msg);
  assert.ok(inputs.some((m) => m.request?.subtype === "set_model" && m.request.model === "claude-haiku-4-5-20251001"));
  const [, second] = inputs.filter((m) => m.type === "user");
  assert.equal(second.message.content.length, 2);
  assert.match(second.message.content[0].text, /emoji is 📝[^]*<document>\n0 \| # Plan\n1 \| New intro\n<\/document>/);
  assert.deepEqual(second.message.content[1], { type: "text", text: "and now?" });

  const stopId = sc.request("stop_session", { session_id: id }, `stop-${id}`);
  assert.deepEqual((await sc.response(stopId)).result, {});
  await sc.waitFor(() => sc.cliLog().some((e) => e.kind === "stdin_closed"), "CLI input closed");
  const late = sc.request("update_document", { session_id: id, document_content: "x", emoji_icon: "" });
  assert.equal((await sc.response(late)).error!.message, `Session ${id} not found`);
  await sc.close();
});

test("a conversation is taken up again under the same id after a restart, from the folder it started in", T, async () => {
  const dir = tempDir();
  const first = new Sidecar(dir, { turns: [{ steps: [{ text: "noted" }] }] });
  const id = await first.sessionId(first.init({ message: "remember 42" }));
  await first.doneCount(id, 1);
  assert.equal(await first.close(), 0);

  const second = new Sidecar(dir, { turns: [{ steps: [{ text: "it was 42" }] }] });
  const resumed = await second.sessionId(second.init({ session_id: id, message: "what was it?" }));
  assert.equal(resumed, id);
  await second.doneCount(id, 1);
  assert.equal(second.text(id), "it was 42");
  const start = second
    .cliLog()
    .filter((e) => e.kind === "start")
    .at(-1)!;
  assert.ok(start.argv.includes(`--resume=${id}`));
  assert.equal(start.cwd, path.join(dir, "workspaces", id));
  assert.equal(second.notifications("title_generated").length, 0, "a resumed conversation keeps its title");

  // A follow-up for a session this process never started is refused in words the
  // interface recognises, so it starts the session again under the same id.
  const third = new Sidecar(dir, { turns: [{ steps: [{ text: "still here" }] }] });
  const starts = () => third.cliLog().filter((e) => e.kind === "start").length;
  const startsBefore = starts();
  const sendId = third.send(id, "and now?");
  assert.equal((await third.response(sendId)).error!.message, `Session ${id} not found`);
  assert.equal(starts(), startsBefore, "no Claude Code was started for it");
  assert.equal(await third.sessionId(third.init({ session_id: id, message: "and now?" })), id);
  await third.doneCount(id, 1);
  assert.equal(third.text(id), "still here");

  // Unknown conversations and ids that are not ours fail the start with a clear message.
  const unknown = await third.response(third.init({ session_id: "0b9c2f4e-5d6a-4b7c-8d9e-0f1a2b3c4d5e" }));
  assert.match(unknown.error!.message, /could not be found/);
  const bogus = await third.response(third.init({ session_id: "../../etc" }));
  assert.match(bogus.error!.message, /not a valid session id/);
  // A folder of the user's does not make another id acceptable.
  for (const sessionId of ["../../etc", "--help", "x"]) {
    const withFolder = await third.response(third.init({ session_id: sessionId, user_provided_directory: dir }));
    assert.match(withFolder.error!.message, /not a valid session id/, sessionId);
  }
  assert.equal(existsSync(path.join(dir, "etc")), false);
  await Promise.all([second.close(), third.close()]);
});
