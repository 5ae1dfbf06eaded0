// The team server for the cloud journeys: the real service in team mode on a throwaway
// PostgreSQL, reached at its own loopback address, where people are real accounts.
// Name this module in TESSEL_E2E_SERVICE_MODULE to run a journey against it.
//
// signIn(user) signs up (first time) or signs in with an e-mail address and a password
// through the server's own pages, as a person's browser does for the desktop app: the
// token comes back on the redirect to the app's loopback address. Passwords are made
// here at random and never leave this process.
import { spawn } from "node:child_process";
import { createHash, randomBytes } from "node:crypto";
import { existsSync, mkdtempSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { freePort } from "../../server/testing/childServer.mjs";
import { startPostgres } from "../../server/testing/postgres.mjs";
import { DEVSERVICE_DIR } from "../../server/testing/standIn.mjs";

// Where the desktop app would wait for the browser; nothing has to listen there.
const CALLBACK = "http://127.0.0.1:50123/callback";

const base64url = (buf) => buf.toString("base64url");

/** The test user `name` as a person: "alice" is Alice Tester, alice@tessel.test (as in the stand-in). */
export function personFor(name) {
  return { name: `${name.charAt(0).toUpperCase()}${name.slice(1)} Tester`, email: `${name.toLowerCase()}@tessel.test` };
}

/** The form of an account page: where it posts and the fields it carries hidden. */
function formOf(page) {
  const form = /<form\b[^>]*\baction="([^"]+)"/.exec(page);
  if (!form) throw new Error("the page has no form");
  const hidden = {};
  for (const m of page.matchAll(/<input type="hidden" name="([^"]+)" value="([^"]*)">/g)) {
    hidden[m[1]] = m[2]
      .replace(/&amp;/g, "&")
      .replace(/&quot;/g, '"')
      .replace(/&#39;/g, "'")
      .replace(/&lt;/g, "<")
      .replace(/&gt;/g, ">");
  }
  return { action: form[1].replace(/&amp;/g, "&"), hidden };
}

/** Starts the server process; resolves once it says it listens. */
async function startServer({ configPath, database, timeoutMs }) {
  const env = { ...process.env, TESSEL_CONFIG: configPath, TESSEL_DATABASE_URL: database };
  for (const k of ["TESSEL_FANOUT_URL", "TESSEL_PORT", "TESSEL_PUBLIC_URLS", "TESSEL_MODE", "TESSEL_ALLOWED_HOSTS", "TESSEL_ALLOWED_ORIGINS"]) delete env[k];
  const child = spawn(process.execPath, ["--import", "tsx", "src/main.ts", "--mode", "team"], {
    cwd: DEVSERVICE_DIR,
    env,
    stdio: ["ignore", "pipe", "pipe"],
  });
  const exited = new Promise((resolve) => child.once("exit", (code, signal) => resolve({ code, signal })));
  // The log is read to the end (a full pipe would stall the server); the tail explains a failure.
  let tail = "";
  const keep = (d) => (tail = (tail + d).slice(-8000));
  child.stderr.on("data", keep);
  await new Promise((resolve, reject) => {
    const timer = setTimeout(() => {
      child.kill("SIGKILL");
      reject(new Error(`team server did not start in ${timeoutMs} ms: ${tail}`));
    }, timeoutMs);
    let pending = "";
    child.stdout.on("data", (d) => {
      keep(d);
      pending += d;
      const lines = pending.split("\n");
      pending = lines.pop();
      if (lines.some((l) => l.includes('"msg":"server listening"'))) {
        clearTimeout(timer);
        resolve();
      }
    });
    void exited.then(({ code, signal }) => {
      clearTimeout(timer);
      reject(new Error(`team server ended (${signal ?? `exit code ${code}`}): ${tail}`));
    });
  });
  return { child, exited };
}

/**
 * @param {{ timeoutMs?: number }} [options]
 * @returns {Promise<{ url: string, signIn(user: string): Promise<{ token: string, publicID: string, email: string }>, stop(): Promise<void> }>}
 */
export async function startCloudService({ timeoutMs = 60000 } = {}) {
  if (!existsSync(join(DEVSERVICE_DIR, "node_modules"))) {
    throw new Error(`The server is not installed: run "npm install" in ${DEVSERVICE_DIR}`);
  }
  const pg = await startPostgres();
  const scratch = mkdtempSync(join(tmpdir(), "tessel-team-"));
  let server;
  let url;
  try {
    // A free port is only free until someone takes it: a second try covers that race.
    for (let attempt = 1; ; attempt++) {
      const port = await freePort();
      url = `http://127.0.0.1:${port}`;
      const configPath = join(scratch, "server.json");
      // The database address carries a password: it goes by the environment, not the file.
      writeFileSync(configPath, JSON.stringify({ mode: "team", host: "127.0.0.1", port, publicUrls: [url], logLevel: "info" }), { mode: 0o600 });
      try {
        server = await startServer({ configPath, database: pg.url, timeoutMs });
        break;
      } catch (err) {
        if (attempt >= 2 || !/EADDRINUSE/.test(String(err))) throw err;
      }
    }
  } catch (err) {
    await pg.stop();
    rmSync(scratch, { recursive: true, force: true });
    throw err;
  }

  const passwords = new Map();

  /** Fills and posts the page's form as a browser does; the token from the redirect to the app. */
  async function submit(query, fields) {
    const pageRes = await fetch(`${url}/auth/login?${new URLSearchParams(query)}`);
    const page = await pageRes.text();
    if (pageRes.status !== 200) throw new Error(`the sign-in page answered ${pageRes.status}`);
    const { action, hidden } = formOf(page);
    const res = await fetch(new URL(action, url), {
      method: "POST",
      redirect: "manual",
      headers: { "content-type": "application/x-www-form-urlencoded", "origin": url },
      body: new URLSearchParams({ ...hidden, ...fields }).toString(),
    });
    const location = res.headers.get("location");
    const token = location && location.startsWith(CALLBACK) ? new URL(location).searchParams.get("token") : null;
    if (res.status !== 303 || !token) {
      const error = /class="error"[^>]*>([^<]*)/.exec(await res.text())?.[1];
      throw new Error(`${action} answered ${res.status}${error ? `: ${error}` : ""}`);
    }
    return token;
  }

  return {
    url,
    async signIn(user) {
      const person = personFor(user);
      const verifier = base64url(randomBytes(32));
      const desktop = {
        redirect_uri: CALLBACK,
        desktop: "1",
        code_challenge: base64url(createHash("sha256").update(verifier).digest()),
        code_challenge_method: "S256",
      };
      let token;
      if (passwords.has(user)) {
        token = await submit(desktop, { email: person.email, password: passwords.get(user) });
      } else {
        const password = base64url(randomBytes(18));
        token = await submit({ ...desktop, signup: "1" }, { name: person.name, email: person.email, password });
        passwords.set(user, password);
      }
      const me = await fetch(`${url}/auth/me`, { headers: { authorization: `Bearer ${token}` } });
      if (me.status !== 200) throw new Error(`/auth/me answered ${me.status} for a new session`);
      const { profile } = await me.json();
      return { token, publicID: profile.publicID, email: profile.email };
    },
    async stop() {
      if (server.child.exitCode === null && server.child.signalCode === null) {
        server.child.kill("SIGTERM");
        const timer = setTimeout(() => server.child.kill("SIGKILL"), 5000);
        await server.exited;
        clearTimeout(timer);
      }
      await pg.stop();
      rmSync(scratch, { recursive: true, force: true });
    },
  };
}
