import { spawn, type ChildProcessWithoutNullStreams } from "node:child_process";
import { randomUUID } from "node:crypto";
import { existsSync, mkdtempSync, readFileSync, writeFileSync } from "node:fs";
import os from "node:os";
import path from "node:path";
import { createInterface } from "node:readline";
import { afterEach } from "node:test";
import { fileURLToPath } from "node:url";

const here = path.dirname(fileURLToPath(import.meta.url));
export const BUNDLE = path.join(here, "..", "dist", "chat-sidecar.bundle.mjs");
export const FAKE_CLI = path.join(here, "fake-cli", "fakeClaude.mjs");

export type Step =
  | { text: string }
  | { tool: string; input?: Record<string, unknown> }
  | { hang: true }
  | { error: string; errorKind?: string }
  | { exit: number }
  | { delayMs: number };
export interface Scenario {
  turns?: Array<{ when?: string; steps: Step[] }>;
  title?: string;
  exitAtStart?: number;
}

export type Line = { jsonrpc?: string; id?: unknown; method?: string; params?: any; result?: any; error?: { code: number; message: string } };

// Every sidecar a test started is ended with its whole process group when the test
// ends, passed or failed: a CLI left running would keep the test file from exiting.
const live = new Set<Sidecar>();
// Only under the test runner: the benchmark imports this file too.
if (process.env.NODE_TEST_CONTEXT) {
  afterEach(() => {
    for (const s of live) s.killGroup();
    live.clear();
  });
}

/** A running sidecar bundle wired to the fake CLI, with helpers to talk to it line by line. */
export class Sidecar {
  readonly lines: Line[] = [];
  readonly raw: string[] = [];
  stderr = "";
  /** Called for every line as it arrives, with the wall-clock time of arrival. */
  onLine: ((l: Line, at: number) => void) | null = null;
  private readonly proc: ChildProcessWithoutNullStreams;
  private readonly waiters = new Set<() => void>();
  private exited: Promise<number | null>;

  constructor(
    readonly dir: string,
    scenario: Scenario,
    env: Record<string, string | undefined> = {},
    /** How to run the bundle; the bundle's path is appended. */
    command: string[] = [process.execPath],
  ) {
    const scriptPath = path.join(dir, `scenario-${randomUUID()}.json`);
    writeFileSync(scriptPath, JSON.stringify(scenario));
    const merged: Record<string, string | undefined> = {
      ...process.env,
      CLAUDE_CLI_PATH: FAKE_CLI,
      FAKE_CLI_SCRIPT: scriptPath,
      FAKE_CLI_LOG: this.logPath,
      FAKE_CLI_STATE: path.join(dir, "cli-state"),
      TESSEL_AGENT_WORKSPACES: path.join(dir, "workspaces"),
      ...env,
    };
    // A variable given as undefined is removed, not passed on as the text "undefined".
    const childEnv = Object.fromEntries(Object.entries(merged).filter(([, v]) => v !== undefined)) as Record<string, string>;
    this.proc = spawn(command[0], [...command.slice(1), BUNDLE], { env: childEnv, stdio: ["pipe", "pipe", "pipe"], detached: true });
    live.add(this);
    this.proc.stderr.on("data", (d) => (this.stderr += d));
    createInterface({ input: this.proc.stdout }).on("line", (l) => {
      const at = performance.timeOrigin + performance.now();
      const parsed = JSON.parse(l) as Line;
      this.raw.push(l);
      this.lines.push(parsed);
      this.onLine?.(parsed, at);
      for (const w of this.waiters) w();
    });
    this.exited = new Promise((resolve) => this.proc.on("exit", (code) => resolve(code)));
  }

  get logPath(): string {
    return path.join(this.dir, "cli-log.jsonl");
  }

  write(line: string): void {
    this.proc.stdin.write(line + "\n");
  }

  request(method: string, params: Record<string, unknown>, id: string | number = randomUUID()): string {
    this.write(JSON.stringify({ jsonrpc: "2.0", method, params, id }));
    return String(id);
  }

  /** Starts a session the way the shell writes it: every member present, null where not given. */
  init(params: Record<string, unknown> = {}): string {
    return this.request(
      "init_session",
      {
        document_public_id: "doc1",
        document_title: "Plan",
        message: "hello",
        model: "claude-sonnet-4-5-20250929",
        user_provided_directory: null,
        session_id: null,
        attachments: null,
        permission_mode: null,
        ...params,
      },
      `init-${randomUUID()}`,
    );
  }

  send(sessionId: string, message: string, extra: Record<string, unknown> = {}): string {
    return this.request("send_message", {
      session_id: sessionId,
      message,
      model: "claude-sonnet-4-5-20250929",
      user_provided_directory: null,
      attachments: null,
      permission_mode: null,
      ...extra,
    });
  }

  waitFor(pred: (l: Line) => boolean, what: string, timeoutMs = 50_000): Promise<Line> {
    return new Promise((resolve, reject) => {
      const check = () => {
        const found = this.lines.find(pred);
        if (!found) return false;
        this.waiters.delete(check);
        clearTimeout(timer);
        resolve(found);
        return true;
      };
      const timer = setTimeout(() => {
        this.waiters.delete(check);
        reject(new Error(`timed out waiting for ${what}; got:\n${this.raw.join("\n")}\nstderr:\n${this.stderr}`));
      }, timeoutMs);
      this.waiters.add(check);
      check();
    });
  }

  response(id: string): Promise<Line> {
    return this.waitFor((l) => l.id === id && l.method === undefined, `response ${id}`);
  }

  async sessionId(initId: string): Promise<string> {
    const r = await this.response(initId);
    if (!r.result) throw new Error(`init failed: ${r.error?.message}`);
    return r.result.session_id;
  }

  notifications(method: string, sessionId?: string): Line[] {
    return this.lines.filter((l) => l.method === method && (sessionId === undefined || l.params.session_id === sessionId));
  }

  /** Resolves after the n-th done chunk of the session. */
  doneCount(sessionId: string, n: number): Promise<Line> {
    return this.waitFor(() => this.notifications("stream_chunk", sessionId).filter((l) => l.params.done).length >= n, `done chunk #${n}`);
  }

  text(sessionId: string): string {
    return this.notifications("stream_chunk", sessionId)
      .map((l) => l.params.chunk)
      .join("");
  }

  cliLog(): Array<Record<string, any>> {
    if (!existsSync(this.logPath)) return [];
    return readFileSync(this.logPath, "utf8")
      .trim()
      .split("\n")
      .filter(Boolean)
      .map((l) => JSON.parse(l));
  }

  /** Ends the sidecar and everything it started (CLI processes included). */
  killGroup(): void {
    try {
      if (this.proc.pid) process.kill(-this.proc.pid, "SIGKILL");
    } catch {
      // already gone
    }
    this.proc.stdout.destroy();
    this.proc.stderr.destroy();
  }

  /** Ends standard input, as the shell's exit does, and returns the exit code. */
  async close(timeoutMs = 8000): Promise<number | null> {
    this.proc.stdin.end();
    const timer = setTimeout(() => this.proc.kill("SIGKILL"), timeoutMs);
    const code = await this.exited;
    clearTimeout(timer);
    return code;
  }
}

export function tempDir(): string {
  return mkdtempSync(path.join(os.tmpdir(), "sidecar-test-"));
}

export const UUID_RE = /^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$/;
