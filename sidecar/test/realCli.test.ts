// The sidecar with the real Claude Code CLI (the pinned package) against an offline Messages API, inside a
// private network namespace so that nothing can leave the machine. Proves that the options, tools and
// permission callback work with the real program, not only with our fake.
import assert from "node:assert/strict";
import { spawnSync } from "node:child_process";
import { mkdirSync, readFileSync, readdirSync, writeFileSync } from "node:fs";
import path from "node:path";
import { test } from "node:test";
import { tempDir } from "./harness";
import { realCliUnavailable, realSidecar } from "./real-cli/realSidecar";

const skip = realCliUnavailable();

const apiRequests = (dir: string) =>
  readFileSync(path.join(dir, "api.jsonl"), "utf8")
    .trim()
    .split("\n")
    .map((l) => JSON.parse(l));

test("with the real CLI: a document tool round trip, the refusals of each permission mode, and a title", { skip, timeout: 120_000 }, async () => {
  const dir = tempDir();
  const sc = realSidecar(dir, true);
  sc.onLine = (l) => {
    if (l.method === "tool_request")
      sc.request("tool_result", { session_id: l.params.session_id, request_id: l.params.request_id, result: { success: true, content: "0 | # Plan" } });
  };
  const id = await sc.sessionId(sc.init({ message: "please read the document", permission_mode: "write" }));
  await sc.doneCount(id, 1);
  assert.equal(sc.notifications("tool_request", id)[0].params.tool_name, "mcp__tessel-document__read_document");
  assert.match(sc.text(id), /Tool said: \{"success":true,"content":"0 \| # Plan"\}/);
  const title = await sc.waitFor((l) => l.method === "title_generated", "title", 60_000);
  assert.equal(title.params.title, "Offline Title");

  sc.send(id, "now edit the document", { permission_mode: "plan" });
  await sc.doneCount(id, 2);
  assert.equal(sc.notifications("tool_request", id).length, 1, "plan mode keeps the edit from the editor");
  assert.match(sc.text(id), /Tool failed: .*insert_line is not allowed in Plan mode/);

  // The CLI would run `ls` without asking, being read-only; Plan mode still refuses every command.
  sc.send(id, "list files", { permission_mode: "plan" });
  await sc.doneCount(id, 3);
  assert.match(sc.text(id), /Tool failed: .*Bash is not allowed in Plan mode/);

  sc.send(id, "run a command", { permission_mode: "write" });
  await sc.doneCount(id, 4);
  assert.equal(sc.notifications("tool_use_info", id)[0].params.tool_name, "Bash");
  assert.match(sc.text(id).split("Bash is not allowed in Plan mode")[1], /Tool failed: .*Bash is not allowed in Write mode/);
  assert.deepEqual(readdirSync(path.join(dir, "workspaces", id)), [], "the command never ran");

  // The agent is offered exactly our tools.
  const firstTurn = apiRequests(dir).find((r) => r.tools?.length > 0);
  assert.deepEqual(
    [...firstTurn.tools].sort(),
    [
      "Bash",
      "Glob",
      "Grep",
      "Read",
      "WebFetch",
      "WebSearch",
      ...["add_comment", "change_emoji", "delete_line", "insert_line", "read_document", "replace_line", "upload_image"].map(
        (t) => `mcp__tessel-document__${t}`,
      ),
    ].sort(),
  );
  assert.equal(await sc.close(), 0);
});

test("with the CLI as the app ships it: Grep searches the chosen folder", { skip, timeout: 120_000 }, async () => {
  // The resources folder exactly as the build and the package lay it out, not the npm package's own folder.
  const dir = tempDir();
  const resources = path.join(dir, "resources");
  const prepared = spawnSync(path.join(import.meta.dirname, "..", "..", "shell", "scripts", "prepare-resources"), [resources], { encoding: "utf8" });
  assert.equal(prepared.status, 0, prepared.stderr);
  const folder = path.join(dir, "notes");
  mkdirSync(folder);
  writeFileSync(path.join(folder, "ideas.txt"), "a needle in the haystack\n");
  const sc = realSidecar(dir, true, path.join(resources, "claude-cli", "cli.js"));
  const id = await sc.sessionId(sc.init({ message: "search the folder", user_provided_directory: folder, permission_mode: "write" }));
  await sc.doneCount(id, 1);
  assert.match(sc.text(id), /Tool said: .*a needle in the haystack/);
  assert.equal(await sc.close(), 0);
});

test("with the real CLI and no credentials the start fails with a sign-in message", { skip, timeout: 120_000 }, async () => {
  const sc = realSidecar(tempDir(), false);
  const r = await sc.response(sc.init());
  assert.match(r.error!.message, /The agent is not connected yet/);
  await sc.close();
});

test("with the real CLI: cancel interrupts a running answer, and a stopped conversation is taken up again", { skip, timeout: 120_000 }, async () => {
  const dir = tempDir();
  const sc = realSidecar(dir, true);
  const id = await sc.sessionId(sc.init({ message: "say hello" }));
  await sc.doneCount(id, 1);

  const sendId = sc.send(id, "take your time");
  await sc.waitFor(() => sc.text(id).includes("Thinking it over"), "the slow answer to start", 60_000);
  sc.request("cancel_request", { session_id: id });
  await sc.doneCount(id, 2);
  assert.deepEqual((await sc.response(sendId)).result, {});
  assert.doesNotMatch(sc.text(id), /interrupted/i, "the CLI's interruption notice is not part of the answer");

  await sc.response(sc.request("stop_session", { session_id: id }));
  const resumed = await sc.sessionId(sc.init({ session_id: id, message: "what did I ask first?" }));
  assert.equal(resumed, id);
  await sc.doneCount(id, 3);
  const last = apiRequests(dir)
    .filter((r) => r.tools?.length > 0)
    .at(-1);
  assert.match(JSON.stringify(last.messages), /say hello[^]*what did I ask first\?/, "the earlier turns are part of the resumed conversation");
  await sc.close();
});
