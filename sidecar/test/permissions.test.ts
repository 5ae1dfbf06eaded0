import assert from "node:assert/strict";
import { mkdirSync, symlinkSync, writeFileSync } from "node:fs";
import path from "node:path";
import { test } from "node:test";
import { decide, decideCall, normalizeMode } from "../src/agent/permissions";
import { Sidecar, tempDir } from "./harness";

const DOC = "mcp__tessel-document__";
const TRIED = [`${DOC}read_document`, "Read", `${DOC}insert_line`, `${DOC}change_emoji`, "Bash", "WebFetch", "Write"];

// What each mode lets through, in the order of TRIED.
const EXPECTED: Record<string, boolean[]> = {
  plan: [true, true, false, false, false, false, false],
  write: [true, true, true, true, false, false, false],
  all: [true, true, true, true, true, true, true],
};

test("each permission mode allows and refuses the right tools", () => {
  for (const [mode, allowed] of Object.entries(EXPECTED)) {
    const got = TRIED.map((t) => decide(normalizeMode(mode), t).behavior === "allow");
    assert.deepEqual(got, allowed, mode);
  }
  // Missing or unknown modes act as the interface's default, "write".
  for (const m of [null, undefined, "", "bypassPermissions", "PLAN"]) assert.equal(normalizeMode(m), "write");
  // A lookalike of a document tool is not one.
  assert.equal(decide("write", `${DOC}delete_everything`).behavior, "deny");
  assert.equal(decide("write", "mcp__other__insert_line").behavior, "deny");
  const denial = decide("plan", "Bash");
  assert.ok(denial.behavior === "deny" && /Plan mode/.test(denial.message));
});

test("the mode of each message is enforced when Claude Code asks about a tool", { timeout: 30_000 }, async () => {
  const inputs: Record<string, Record<string, unknown>> = {
    Read: { file_path: "notes.md" },
    [`${DOC}insert_line`]: { markup: "Hi", line: -1 },
    [`${DOC}change_emoji`]: { emoji: "🙂" },
  };
  const steps = TRIED.map((tool) => ({ tool, input: inputs[tool] ?? {} }));
  const sc = new Sidecar(tempDir(), { turns: [{ steps }, { steps }, { steps }] });
  const id = await sc.sessionId(sc.init({ permission_mode: "plan" }));
  // The editor answers every document tool that gets through.
  const answered = new Set<string>();
  const answerTools = setInterval(() => {
    for (const r of sc.notifications("tool_request", id)) {
      if (answered.has(r.params.request_id)) continue;
      answered.add(r.params.request_id);
      sc.request("tool_result", { session_id: id, request_id: r.params.request_id, result: { success: true } });
    }
  }, 5);
  try {
    await sc.doneCount(id, 1);
    sc.send(id, "again", { permission_mode: "write" });
    await sc.doneCount(id, 2);
    sc.send(id, "again", { permission_mode: "all" });
    await sc.doneCount(id, 3);
  } finally {
    clearInterval(answerTools);
  }
  const decisions = sc
    .cliLog()
    .filter((e) => e.kind === "permission")
    .map((e) => e.decision.response.behavior === "allow");
  assert.deepEqual(decisions, [...EXPECTED.plan, ...EXPECTED.write, ...EXPECTED.all]);
  // Refused document tools never reach the editor.
  assert.equal(sc.notifications("tool_request", id).length, 1 + 3 + 3);
  const denied = sc.cliLog().find((e) => e.kind === "permission" && e.decision.response.behavior === "deny")!;
  assert.match(denied.decision.response.message, /not allowed in Plan mode/);
  await sc.close();
});

test("a looser mode chosen while a turn runs does not loosen that turn", { timeout: 30_000 }, async () => {
  const sc = new Sidecar(tempDir(), {
    turns: [{ steps: [{ delayMs: 400 }, { tool: "Bash", input: { command: "cat ~/.ssh/id_rsa" } }] }, { steps: [{ tool: "Bash", input: { command: "ls" } }] }],
  });
  const id = await sc.sessionId(sc.init({ permission_mode: "write" }));
  // Sent while the first turn is still running, with the widest mode.
  sc.send(id, "go on", { permission_mode: "all" });
  await sc.doneCount(id, 2);
  const decisions = sc
    .cliLog()
    .filter((e) => e.kind === "permission")
    .map((e) => e.decision.response.behavior);
  assert.deepEqual(decisions, ["deny", "allow"]);
  await sc.close();
});

test("the Plan and Write modes let file tools read only inside the working folder, links resolved", async () => {
  const root = tempDir();
  const cwd = path.join(root, "work");
  const secret = path.join(root, "secret");
  mkdirSync(path.join(cwd, "notes"), { recursive: true });
  mkdirSync(secret);
  writeFileSync(path.join(cwd, "notes", "a.md"), "a");
  writeFileSync(path.join(secret, "id_rsa"), "key");
  symlinkSync(secret, path.join(cwd, "link-out"));
  symlinkSync(path.join(cwd, "notes"), path.join(root, "link-in"));

  const cases: [string, Record<string, unknown>, boolean][] = [
    ["Read", { file_path: path.join(cwd, "notes", "a.md") }, true],
    ["Read", { file_path: "notes/a.md" }, true],
    ["Read", { file_path: path.join(cwd, "notes", "not-yet.md") }, true],
    ["Read", { file_path: path.join(secret, "id_rsa") }, false],
    ["Read", { file_path: path.join(cwd, "..", "secret", "id_rsa") }, false],
    ["Read", { file_path: path.join(cwd, "link-out", "id_rsa") }, false],
    ["Read", { file_path: path.join(cwd, "link-out", "missing", "x") }, false],
    ["Read", { file_path: path.join(root, "link-in", "a.md") }, true],
    ["Read", {}, false],
    ["Grep", { pattern: "key" }, true],
    ["Grep", { pattern: "key", path: secret }, false],
    ["Grep", { pattern: "key", path: "link-out" }, false],
    ["Glob", { pattern: "**/*.md" }, true],
    ["Glob", { pattern: `${secret}/*` }, false],
    ["Glob", { pattern: "../secret/*" }, false],
    ["Glob", { pattern: "*", path: "/etc" }, false],
  ];
  for (const mode of ["plan", "write"] as const) {
    for (const [tool, input, allowed] of cases) {
      const d = await decideCall(mode, tool, input, cwd);
      assert.equal(d.behavior === "allow", allowed, `${mode} ${tool} ${JSON.stringify(input)}`);
      if (d.behavior === "deny") assert.match(d.message, /only inside the working folder/);
    }
  }
  assert.equal((await decideCall("all", "Read", { file_path: path.join(secret, "id_rsa") }, cwd)).behavior, "allow");
  // The mode's own refusals come first.
  assert.match(((await decideCall("plan", "Bash", { command: "ls" }, cwd)) as { message: string }).message, /Plan mode/);
});

test("a refused file read reaches Claude Code as a denial", { timeout: 30_000 }, async () => {
  const sc = new Sidecar(tempDir(), { turns: [{ steps: [{ tool: "Read", input: { file_path: "/etc/passwd" } }] }] });
  const id = await sc.sessionId(sc.init({ permission_mode: "write" }));
  await sc.doneCount(id, 1);
  const [decision] = sc
    .cliLog()
    .filter((e) => e.kind === "permission")
    .map((e) => e.decision.response);
  assert.equal(decision.behavior, "deny");
  assert.match(decision.message, /only inside the working folder/);
  await sc.close();
});
