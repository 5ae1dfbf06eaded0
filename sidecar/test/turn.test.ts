import assert from "node:assert/strict";
import { readdirSync, statSync, writeFileSync } from "node:fs";
import path from "node:path";
import { test } from "node:test";
import { FAKE_CLI, Sidecar, tempDir, UUID_RE } from "./harness";

const T = { timeout: 30_000 };

test("a full turn streams text, ends with a done chunk, names the conversation and exits at end of input", T, async () => {
  const dir = tempDir();
  const sc = new Sidecar(dir, { turns: [{ steps: [{ text: "Hello, I read " }, { text: "your plan." }] }], title: "Reviewing the plan" });
  const initId = sc.init({ message: "Please review\nthis plan" });
  const id = await sc.sessionId(initId);
  assert.match(id, UUID_RE);
  await sc.doneCount(id, 1);
  const chunks = sc.notifications("stream_chunk", id);
  assert.equal(sc.text(id), "Hello, I read your plan.");
  assert.ok(chunks.length > 2, "text arrives in pieces");
  assert.deepEqual(chunks.at(-1)!.params, { session_id: id, chunk: "", done: true });
  assert.equal(chunks.filter((c) => c.params.done).length, 1);
  const title = await sc.waitFor((l) => l.method === "title_generated", "title");
  assert.deepEqual(title.params, { session_id: id, title: "Reviewing the plan" });

  // The session runs in its own empty private folder, under the id it was given.
  const start = sc.cliLog().find((e) => e.kind === "start" && e.argv.includes(`--session-id=${id}`))!;
  assert.ok(start, "the CLI is started with the session id");
  assert.equal(start.cwd, path.join(dir, "workspaces", id));
  assert.deepEqual(readdirSync(start.cwd), []);
  assert.equal(statSync(start.cwd).mode & 0o777, 0o700);
  assert.ok(start.argv.includes("--model=claude-sonnet-4-5-20250929"));
  assert.ok(start.argv.includes("--permission-mode=default"), "the CLI's own permission modes are never used");
  const userMsg = sc.cliLog().find((e) => e.kind === "in" && e.msg.type === "user")!;
  assert.deepEqual(userMsg.msg.message.content, [{ type: "text", text: "Please review\nthis plan" }]);

  assert.equal(await sc.close(), 0);
  // Only protocol lines on stdout: every one is a JSON-RPC object on a single line.
  for (const l of sc.lines) assert.equal(l.jsonrpc, "2.0");
  assert.match(sc.stderr, /end of input/);
});

test("a document tool call goes out as tool_request and its result comes back to the agent", T, async () => {
  const sc = new Sidecar(tempDir(), {
    turns: [
      {
        steps: [
          { tool: "mcp__tessel-document__read_document", input: { format: "txt" } },
          { text: "Read: {{tool}}" },
          { tool: "mcp__tessel-document__delete_line", input: { line: 9 } },
          { text: " | Then: {{tool}}" },
        ],
      },
    ],
  });
  const id = await sc.sessionId(sc.init());
  const readReq = await sc.waitFor((l) => l.method === "tool_request", "read_document request");
  assert.equal(readReq.params.session_id, id);
  assert.match(readReq.params.request_id, UUID_RE);
  assert.equal(readReq.params.tool_name, "mcp__tessel-document__read_document");
  assert.deepEqual(readReq.params.tool_input, { format: "txt" });
  const okResult = { success: true, title: "Plan", publicId: "doc1", emojiIcon: "", content: "0 | # Plan\n1 | Intro" };
  const ack = sc.request("tool_result", { session_id: id, request_id: readReq.params.request_id, result: okResult });
  assert.deepEqual((await sc.response(ack)).result, {});

  const delReq = await sc.waitFor((l) => l.method === "tool_request" && l.params.tool_name.endsWith("delete_line"), "delete_line request");
  assert.deepEqual(delReq.params.tool_input, { line: 9 });
  sc.request("tool_result", {
    session_id: id,
    request_id: delReq.params.request_id,
    result: { success: false, error: "Invalid line: 9. Document has 2 line(s), so valid lines are 0 to 1." },
  });
  await sc.doneCount(id, 1);

  const results = sc.cliLog().filter((e) => e.kind === "tool_result");
  // Success: the envelope unchanged, as JSON. Failure: an error result carrying the text.
  assert.deepEqual(JSON.parse(results[0].result.content[0].text), okResult);
  assert.notEqual(results[0].result.isError, true);
  assert.equal(results[1].result.isError, true);
  assert.equal(results[1].result.content[0].text, "Invalid line: 9. Document has 2 line(s), so valid lines are 0 to 1.");
  assert.match(sc.text(id), /^Read: .*0 \| # Plan.* \| Then: Invalid line: 9/);
  // Document tools are answered by the editor, never reported as the agent's own tools.
  assert.equal(sc.notifications("tool_use_info").length, 0);

  // A result for a request that no longer waits is refused, not silently accepted.
  const late = sc.request("tool_result", { session_id: id, request_id: readReq.params.request_id, result: okResult });
  assert.match((await sc.response(late)).error!.message, /already answered or never asked/);
  await sc.close();
});

test("the agent's own tools are reported for display as tool_use_info", T, async () => {
  const sc = new Sidecar(tempDir(), { turns: [{ steps: [{ tool: "Grep", input: { pattern: "TODO" } }, { text: "none found" }] }] });
  const id = await sc.sessionId(sc.init({ permission_mode: "plan" }));
  await sc.doneCount(id, 1);
  const [info] = sc.notifications("tool_use_info", id);
  assert.equal(info.params.tool_name, "Grep");
  assert.match(info.params.tool_id, /^toolu_/);
  assert.deepEqual(info.params.tool_input, { pattern: "TODO" });
  assert.equal(sc.notifications("tool_request").length, 0);
  await sc.close();
});

test("attachments reach the agent as image and document blocks in the user's folder; bad ones are refused", T, async () => {
  const sc = new Sidecar(tempDir(), { turns: [{ steps: [{ text: "I see them" }] }] });
  const png = "iVBORw0KGgo=";
  const pdf = "JVBERi0xLjQK";
  const folder = tempDir();
  const id = await sc.sessionId(
    sc.init({
      message: "what is this?",
      user_provided_directory: folder,
      attachments: [
        { media_type: "image/png", data: png },
        { media_type: "application/pdf", data: pdf },
      ],
    }),
  );
  await sc.doneCount(id, 1);
  assert.equal(sc.cliLog().find((e) => e.kind === "start")!.cwd, folder, "the user's folder is the agent's working folder");
  const user = sc.cliLog().find((e) => e.kind === "in" && e.msg.type === "user")!;
  assert.deepEqual(user.msg.message.content, [
    { type: "image", source: { type: "base64", media_type: "image/png", data: png } },
    { type: "document", source: { type: "base64", media_type: "application/pdf", data: pdf } },
    { type: "text", text: "what is this?" },
  ]);

  const bad: Array<[unknown, RegExp]> = [
    [{ media_type: "text/plain", data: "aGk=" }, /unsupported type \(text\/plain\)/],
    [{ media_type: "image/png", data: "not base64!" }, /not valid base64/],
    [{ media_type: "image/png" }, /needs a "media_type" and base64 "data"/],
  ];
  for (const [attachment, message] of bad) {
    const r = await sc.response(sc.send(id, "look", { attachments: [attachment] }));
    assert.match(r.error!.message, message);
  }
  await sc.close();
});

test("two sessions in one sidecar keep their tool calls and text apart", T, async () => {
  const tool = { tool: "mcp__tessel-document__read_document", input: {} };
  const sc = new Sidecar(tempDir(), {
    turns: [
      { when: "alpha", steps: [tool, { text: "A got {{tool}}" }] },
      { when: "beta", steps: [tool, { text: "B got {{tool}}" }] },
    ],
  });
  const [a, b] = await Promise.all([sc.sessionId(sc.init({ message: "alpha" })), sc.sessionId(sc.init({ message: "beta" }))]);
  assert.notEqual(a, b);
  const reqA = await sc.waitFor((l) => l.method === "tool_request" && l.params.session_id === a, "A's tool request");
  const reqB = await sc.waitFor((l) => l.method === "tool_request" && l.params.session_id === b, "B's tool request");
  // An answer filed under the wrong session is refused and leaves the call waiting.
  const wrong = sc.request("tool_result", { session_id: b, request_id: reqA.params.request_id, result: { success: true, content: "wrong" } });
  assert.match((await sc.response(wrong)).error!.message, /No tool request/);
  sc.request("tool_result", { session_id: b, request_id: reqB.params.request_id, result: { success: true, content: "bee" } });
  sc.request("tool_result", { session_id: a, request_id: reqA.params.request_id, result: { success: true, content: "ay" } });
  await Promise.all([sc.doneCount(a, 1), sc.doneCount(b, 1)]);
  assert.equal(sc.text(a), 'A got {"success":true,"content":"ay"}');
  assert.equal(sc.text(b), 'B got {"success":true,"content":"bee"}');
  await sc.close();
});

test("a Claude Code that is an executable rather than a script is started directly", T, async () => {
  const dir = tempDir();
  const exe = path.join(dir, "claude");
  writeFileSync(exe, `#!/bin/sh\nexec "${process.execPath}" "${FAKE_CLI}" "$@"\n`, { mode: 0o755 });
  const sc = new Sidecar(dir, { turns: [{ steps: [{ text: "native hello" }] }] }, { CLAUDE_CLI_PATH: exe });
  const id = await sc.sessionId(sc.init());
  await sc.doneCount(id, 1);
  assert.equal(sc.text(id), "native hello");
  await sc.close();
});
