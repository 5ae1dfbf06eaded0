import assert from "node:assert/strict";
import { test } from "node:test";
import { decide, normalizeMode } from "../src/agent/permissions";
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
  const inputs: Record<string, Record<string, unknown>> = { [`${DOC}insert_line`]: { markup: "Hi", line: -1 }, [`${DOC}change_emoji`]: { emoji: "🙂" } };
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
  const decisions = sc.cliLog().filter((e) => e.kind === "permission").map((e) => e.decision.response.behavior === "allow");
  assert.deepEqual(decisions, [...EXPECTED.plan, ...EXPECTED.write, ...EXPECTED.all]);
  // Refused document tools never reach the editor.
  assert.equal(sc.notifications("tool_request", id).length, 1 + 3 + 3);
  const denied = sc.cliLog().find((e) => e.kind === "permission" && e.decision.response.behavior === "deny")!;
  assert.match(denied.decision.response.message, /not allowed in Plan mode/);
  await sc.close();
});
