// Collects what the real Claude Code says for each failure of the Messages API, against a stand-in on
// loopback: `node test/real-cli/collectErrorTexts.mjs > texts.txt`. Its output fed test/fixtures/cli-error-texts.json.
import { spawn } from "node:child_process";
import { mkdtempSync } from "node:fs";
import { createServer } from "node:http";
import os from "node:os";
import path from "node:path";
import { fileURLToPath } from "node:url";

const CLI = fileURLToPath(new URL("../../node_modules/@anthropic-ai/claude-code/cli.js", import.meta.url));
const error = (type, message) => ({ type: "error", error: { type, message } });
const CASES = {
  "no key": { noKey: true, status: 401, body: error("authentication_error", "x") },
  "401 authentication_error": { status: 401, body: error("authentication_error", "invalid x-api-key") },
  "403 permission_error": { status: 403, body: error("permission_error", "Your API key does not have permission to use the specified resource.") },
  "429 rate_limit_error": { status: 429, body: error("rate_limit_error", "Number of request tokens has exceeded your per-minute rate limit") },
  "529 overloaded_error": { status: 529, body: error("overloaded_error", "Overloaded") },
  "502 from a gateway": { status: 502, html: "<html>Bad Gateway</html>" },
  "connection dropped": { drop: true },
  "connection refused": { refused: true },
};

function run(c) {
  const server = createServer((req, res) => {
    req.resume();
    req.on("end", () => {
      if (c.drop) return req.socket.destroy();
      if (c.html) return res.writeHead(c.status, { "content-type": "text/html" }).end(c.html);
      res.writeHead(c.status, { "content-type": "application/json" }).end(JSON.stringify(c.body));
    });
  });
  return new Promise((resolve) =>
    server.listen(0, "127.0.0.1", () => {
      const port = c.refused ? 1 : server.address().port;
      const env = {
        ...process.env,
        HOME: mkdtempSync(path.join(os.tmpdir(), "cli-home-")),
        ANTHROPIC_BASE_URL: `http://127.0.0.1:${port}`,
        CLAUDE_CODE_DISABLE_NONESSENTIAL_TRAFFIC: "1",
        CLAUDE_CODE_MAX_RETRIES: "0",
      };
      delete env.ANTHROPIC_AUTH_TOKEN;
      if (c.noKey) delete env.ANTHROPIC_API_KEY;
      else env.ANTHROPIC_API_KEY = "sk-ant-collect-abcd";
      const p = spawn(process.execPath, [CLI, "-p", "hi", "--output-format", "stream-json", "--verbose"], { env, stdio: ["ignore", "pipe", "inherit"] });
      let out = "";
      p.stdout.on("data", (d) => (out += d));
      p.on("exit", () => {
        server.close();
        const result = out
          .split("\n")
          .filter(Boolean)
          .map((l) => JSON.parse(l))
          .find((m) => m.type === "result");
        resolve(result?.result ?? null);
      });
    }),
  );
}

const texts = {};
for (const [name, c] of Object.entries(CASES)) texts[name] = await run(c);
console.log(JSON.stringify(texts, null, 2));
