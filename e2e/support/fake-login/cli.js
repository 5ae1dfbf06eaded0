// A scripted stand-in for the bundled program's sign-in commands, behaving as the real 2.1.112 was observed to
// with pipes: `auth login` prints "Opening browser to sign in…" and a manual address on stdout, runs $BROWSER with
// an address whose redirect_uri is its own listener on localhost, waits for the callback, then prints
// "Login successful." (status 0) or "Login failed: ..." on stderr (status 1). `auth status` prints JSON and exits 1
// while signed out. Signed in means a credentials file in $HOME/.claude.
import { spawn } from "node:child_process";
import { existsSync, mkdirSync, writeFileSync } from "node:fs";
import { createServer } from "node:http";
import { join } from "node:path";

const credentials = join(process.env.HOME, ".claude", ".credentials.json");
const [cmd, sub] = process.argv.slice(2);

if (cmd === "auth" && sub === "status") {
  const loggedIn = existsSync(credentials);
  process.stdout.write(
    JSON.stringify(
      loggedIn
        ? { loggedIn, authMethod: "claude.ai", apiProvider: "firstParty", email: "user@example.com" }
        : { loggedIn, authMethod: "none", apiProvider: "firstParty" },
      null,
      2,
    ) + "\n",
  );
  process.exit(loggedIn ? 0 : 1);
}

if (cmd === "auth" && sub === "login") {
  const state = Math.random().toString(36).slice(2);
  const server = createServer((req, res) => {
    const url = new URL(req.url, "http://localhost");
    if (url.pathname !== "/callback") return res.writeHead(404).end();
    res.writeHead(200).end("ok");
    server.close();
    if (url.searchParams.get("state") !== state || url.searchParams.get("code") !== "good-code") {
      process.stderr.write("Login failed: Request failed with status code 400\n");
      process.exit(1);
    }
    mkdirSync(join(process.env.HOME, ".claude"), { recursive: true });
    writeFileSync(credentials, JSON.stringify({ claudeAiOauth: { accessToken: "stand-in" } }));
    process.stdout.write("Login successful.\n");
    process.exit(0);
  });
  server.listen(0, "localhost", () => {
    const port = server.address().port;
    const address = (redirect) => `https://claude.example/oauth/authorize?code=true&redirect_uri=${encodeURIComponent(redirect)}&state=${state}`;
    process.stdout.write("Opening browser to sign in…\n");
    process.stdout.write(`If the browser didn't open, visit: ${address("https://platform.example/oauth/code/callback")}\n`);
    if (process.env.BROWSER) spawn(process.env.BROWSER, [address(`http://localhost:${port}/callback`)], { stdio: "ignore" });
  });
} else {
  process.stderr.write(`stand-in: ${process.argv.slice(2).join(" ")} is not scripted\n`);
  process.exit(2);
}
