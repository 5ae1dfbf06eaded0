import assert from "node:assert/strict";
import { mkdtempSync, writeFileSync } from "node:fs";
import os from "node:os";
import path from "node:path";
import { test } from "node:test";
import { friendlyAgentError } from "../src/agent/friendlyErrors";
import { cleanTitle } from "../src/agent/title";
import { workingFolder } from "../src/agent/workspace";

test("Claude Code's failure texts become messages the user can act on", () => {
  const cases: Array<[string, RegExp]> = [
    ["No conversation found with session ID: 1234", /could not be found in its working folder/],
    ["API Error: 529 Overloaded", /overloaded or unavailable/],
    ["There's an issue with the selected model (claude-x). It may not exist or you may not have access to it.", /model is not available/],
    ["model_not_found", /model is not available/],
    ["Credit balance is too low", /billing problem/],
    ["fetch failed: ECONNREFUSED", /could not be reached/],
    ["", /^The agent failed: The agent stopped without saying why$/],
  ];
  for (const [raw, expected] of cases) assert.match(friendlyAgentError(raw), expected, raw);
});

test("titles are cut down to one clean line", () => {
  const cases: Array<[string, string]> = [
    ["Quarterly plan review", "Quarterly plan review"],
    ['"Fixing the intro."\n\nSome explanation', "Fixing the intro"],
    ["Title: **Grant proposal edits**", "Grant proposal edits"],
    ["# Heading-ish title", "Heading-ish title"],
    ["\n\n  spaced   out  \n", "spaced out"],
    ["x".repeat(100), `${"x".repeat(79)}…`],
    ["", ""],
  ];
  for (const [raw, expected] of cases) assert.equal(cleanTitle(raw), expected, JSON.stringify(raw));
});

test("a chosen folder must be an existing absolute folder", () => {
  const root = mkdtempSync(path.join(os.tmpdir(), "ws-"));
  const file = path.join(root, "notes.txt");
  writeFileSync(file, "");
  const id = "0b9c2f4e-5d6a-4b7c-8d9e-0f1a2b3c4d5e";
  assert.equal(workingFolder(root, id, root), root);
  const bad: Array<[string, RegExp]> = [
    ["relative/dir", /not an absolute path/],
    [path.join(root, "missing"), /does not exist or is not a folder/],
    [file, /does not exist or is not a folder/],
  ];
  for (const [folder, message] of bad) assert.throws(() => workingFolder(folder, id, root), message);
});

test("a tool request the editor never answers ends in an error after the time limit", async () => {
  const { ToolBridge } = await import("../src/agent/toolBridge");
  const sent: Array<{ request_id: string }> = [];
  const bridge = new ToolBridge((p) => sent.push(p), 30);
  const unanswered = bridge.call("s1", "mcp__tessel-document__insert_line", { line: 1 });
  const answered = bridge.call("s1", "mcp__tessel-document__read_document", {});
  assert.equal(bridge.answer("s1", sent[1].request_id, { success: true }), "answered");
  assert.deepEqual(await answered, { success: true });
  await assert.rejects(
    unanswered,
    /^Error: The editor did not answer mcp__tessel-document__insert_line within 0 seconds \(the window may have been closed or reloaded\)/,
  );
  // A window that answers after all is told the answer came too late, not that the call never existed.
  assert.equal(bridge.answer("s1", sent[0].request_id, { success: true }), "late");
});
