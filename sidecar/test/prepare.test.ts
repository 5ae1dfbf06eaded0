import assert from "node:assert/strict";
import { test } from "node:test";
import { Sidecar, tempDir } from "./harness";

const T = { timeout: 30_000 };
// The fake CLI's log is a file: poll it.
async function until(check: () => boolean, what: string): Promise<void> {
  for (let i = 0; i < 200; i++) {
    if (check()) return;
    await new Promise((r) => setTimeout(r, 50));
  }
  assert.fail(`timed out waiting for ${what}`);
}
// Conversations only: a title is asked for in a one-shot process of its own.
const starts = (sc: Sidecar) => sc.cliLog().filter((e) => e.kind === "start" && e.argv.some((a: string) => a.startsWith("--session-id")));
const prepare = (sc: Sidecar, title = "Plan", folder: string | null = null) =>
  sc.response(sc.request("prepare_session", { document_title: title, user_provided_directory: folder, model: null, permission_mode: null }));

test("a prepared Claude Code answers the next new conversation of the same document; another document gets its own", T, async () => {
  const sc = new Sidecar(tempDir(), { turns: [{ steps: [{ text: "one" }] }, { steps: [{ text: "two" }] }, { steps: [{ text: "three" }] }] });
  assert.deepEqual((await prepare(sc)).result, { prepared: true });
  await until(() => starts(sc).length === 1, "the prepared process");
  assert.deepEqual((await prepare(sc)).result, { prepared: true }, "asking again keeps the same one");

  const id = await sc.sessionId(sc.init({ document_title: "Plan" }));
  await sc.doneCount(id, 1);
  assert.equal(sc.text(id), "one");
  assert.equal(starts(sc).length, 1, "the first message went to the prepared process");
  const prepared = starts(sc)[0];
  assert.ok(prepared.argv.includes(`--session-id=${id}`), "its session id is the conversation's");

  // Prepared for one document, asked for another: the unused one ends and a fresh one answers.
  assert.deepEqual((await prepare(sc, "Plan")).result, { prepared: true }, JSON.stringify(sc.stderr));
  await until(() => starts(sc).length === 2, "second prepared process");
  const other = await sc.sessionId(sc.init({ document_title: "Budget" }));
  await sc.doneCount(other, 1);
  assert.equal(starts(sc).length, 3);
  await until(() => sc.cliLog().some((e) => e.kind === "stdin_closed" && e.pid === starts(sc)[1].pid), "the unused one ended");
  await sc.close();
});

test("an unused prepared process ends by itself after its idle time", T, async () => {
  const sc = new Sidecar(tempDir(), {}, { TESSEL_PRESTART_IDLE_MS: "300" });
  await prepare(sc);
  await until(() => starts(sc).length === 1, "prepared");
  await until(() => sc.cliLog().some((e) => e.kind === "stdin_closed"), "ended after idling");
  await sc.close();
});
