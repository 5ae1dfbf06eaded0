// A stand-in for the Messages API on loopback, so that the real Claude Code CLI can run a whole turn offline.
// It answers by a few fixed rules, enough to drive a document tool call, a refused tool and a title.
import { appendFileSync } from "node:fs";
import { createServer } from "node:http";

function reply(body) {
  const last = body.messages?.at(-1);
  const content = Array.isArray(last?.content) ? last.content : [{ type: "text", text: String(last?.content ?? "") }];
  const toolResult = content.find((b) => b.type === "tool_result");
  const text = content
    .filter((b) => b.type === "text")
    .map((b) => b.text)
    .join(" ");
  const offersTools = (body.tools ?? []).length > 0;
  const call = (name, input) => [{ type: "tool_use", id: `toolu_${Date.now()}${Math.floor(Math.random() * 1e6)}`, name, input }];
  if (!offersTools) return [{ type: "text", text: "Offline Title" }];
  if (toolResult) {
    const inner = Array.isArray(toolResult.content) ? toolResult.content.map((c) => c.text ?? "").join("") : String(toolResult.content);
    return [{ type: "text", text: `${toolResult.is_error ? "Tool failed" : "Tool said"}: ${inner}` }];
  }
  if (text.includes("read the document")) return call("mcp__tessel-document__read_document", { format: "txt" });
  if (text.includes("edit the document")) return call("mcp__tessel-document__insert_line", { markup: "Hi", line: -1 });
  if (text.includes("search the folder")) return call("Grep", { pattern: "needle", output_mode: "content" });
  if (text.includes("list files")) return call("Bash", { command: "ls", description: "list files" });
  if (text.includes("run a command")) return call("Bash", { command: "echo hi > out.txt", description: "write a file" });
  return [{ type: "text", text: "Hello from the offline API" }];
}

/** With `apiKey`, a request carrying another x-api-key is refused as the real API refuses it (401). */
export function startFakeMessagesApi(logPath, { apiKey } = {}) {
  const server = createServer((req, res) => {
    let raw = "";
    req.on("data", (d) => (raw += d));
    req.on("end", () => {
      let body = {};
      try {
        body = JSON.parse(raw);
      } catch {}
      if (logPath)
        appendFileSync(
          logPath,
          JSON.stringify({ url: req.url, model: body.model, tools: (body.tools ?? []).map((t) => t.name), messages: body.messages }) + "\n",
        );
      if (apiKey && req.url.startsWith("/v1/messages") && req.headers["x-api-key"] !== apiKey) {
        if (logPath) appendFileSync(logPath, JSON.stringify({ url: req.url, refusedKey: true }) + "\n");
        res
          .writeHead(401, { "content-type": "application/json" })
          .end(JSON.stringify({ type: "error", error: { type: "authentication_error", message: "invalid x-api-key" } }));
        return;
      }
      if (!req.url.startsWith("/v1/messages")) {
        res.writeHead(req.method === "HEAD" ? 200 : 404).end();
        return;
      }
      if (req.url.includes("count_tokens")) {
        res.writeHead(200, { "content-type": "application/json" }).end(JSON.stringify({ input_tokens: 10 }));
        return;
      }
      const lastText = JSON.stringify(body.messages?.at(-1) ?? "");
      if (lastText.includes("take your time") && body.stream) {
        // Starts an answer and never finishes it: only an interrupt ends this turn.
        res.writeHead(200, { "content-type": "text/event-stream", "cache-control": "no-cache" });
        res.write(
          `event: message_start\ndata: ${JSON.stringify({ type: "message_start", message: { id: `msg_${Date.now()}`, type: "message", role: "assistant", model: body.model, content: [], stop_reason: null, stop_sequence: null, usage: { input_tokens: 10, output_tokens: 1 } } })}\n\n`,
        );
        res.write(
          `event: content_block_start\ndata: ${JSON.stringify({ type: "content_block_start", index: 0, content_block: { type: "text", text: "" } })}\n\n`,
        );
        res.write(
          `event: content_block_delta\ndata: ${JSON.stringify({ type: "content_block_delta", index: 0, delta: { type: "text_delta", text: "Thinking it over" } })}\n\n`,
        );
        return;
      }
      const blocks = reply(body);
      const stop = blocks[0].type === "tool_use" ? "tool_use" : "end_turn";
      const message = {
        id: `msg_${Date.now()}`,
        type: "message",
        role: "assistant",
        model: body.model,
        content: [],
        stop_reason: null,
        stop_sequence: null,
        usage: { input_tokens: 10, output_tokens: 1 },
      };
      if (!body.stream) {
        res.writeHead(200, { "content-type": "application/json" }).end(JSON.stringify({ ...message, content: blocks, stop_reason: stop }));
        return;
      }
      res.writeHead(200, { "content-type": "text/event-stream", "cache-control": "no-cache" });
      const ev = (type, data) => res.write(`event: ${type}\ndata: ${JSON.stringify({ type, ...data })}\n\n`);
      ev("message_start", { message });
      blocks.forEach((b, index) => {
        if (b.type === "text") {
          ev("content_block_start", { index, content_block: { type: "text", text: "" } });
          ev("content_block_delta", { index, delta: { type: "text_delta", text: b.text } });
        } else {
          ev("content_block_start", { index, content_block: { type: "tool_use", id: b.id, name: b.name, input: {} } });
          ev("content_block_delta", { index, delta: { type: "input_json_delta", partial_json: JSON.stringify(b.input) } });
        }
        ev("content_block_stop", { index });
      });
      ev("message_delta", { delta: { stop_reason: stop, stop_sequence: null }, usage: { output_tokens: 5 } });
      ev("message_stop", {});
      res.end();
    });
  });
  return new Promise((resolve) => server.listen(0, "127.0.0.1", () => resolve({ port: server.address().port, close: () => server.close() })));
}
