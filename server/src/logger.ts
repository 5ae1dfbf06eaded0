// Structured logs: one JSON object per line on stdout with time, level, msg and the
// fields. Fields whose names say they hold a secret or a user's writing are replaced
// before the line is formed, so a careless call cannot put them in the log.
import type { LogLevel } from "./config/settings.ts";

export type Fields = Record<string, unknown>;

const RANK: Record<LogLevel, number> = { debug: 10, info: 20, warn: 30, error: 40 };
const SECRET_NAME = /token|password|passwd|secret|authorization|cookie|signature|verifier|hash|text|content|body|update/i;

export const REDACTED = "[redacted]";

function clean(value: unknown, depth = 0): unknown {
  if (value instanceof Error) return { name: value.name, message: value.message };
  if (value === null || typeof value !== "object" || depth > 3) return value;
  if (Array.isArray(value)) return value.map((v) => clean(v, depth + 1));
  const out: Fields = {};
  for (const [k, v] of Object.entries(value)) out[k] = SECRET_NAME.test(k) ? REDACTED : clean(v, depth + 1);
  return out;
}

/** A database address without its password, for messages. */
export function safeDatabaseUrl(url: string): string {
  return url.replace(/^(\w+:\/\/[^:/@]*):[^@]*@/, "$1:" + REDACTED + "@");
}

export class Logger {
  constructor(
    private level: LogLevel = "info",
    private write: (line: string) => void = (line) => process.stdout.write(line),
  ) {}

  setLevel(level: LogLevel): void {
    this.level = level;
  }

  /** Sends the lines elsewhere (tests), returning the previous writer. */
  setWriter(write: (line: string) => void): (line: string) => void {
    const previous = this.write;
    this.write = write;
    return previous;
  }

  log(level: LogLevel, msg: string, fields: Fields = {}): void {
    if (RANK[level] < RANK[this.level]) return;
    // A field cannot replace the three keys every line starts with.
    const { time: _t, level: _l, msg: _m, ...rest } = clean(fields) as Fields;
    const record = { time: new Date().toISOString(), level, msg, ...rest };
    this.write(`${JSON.stringify(record)}\n`);
  }

  debug(msg: string, fields?: Fields) {
    this.log("debug", msg, fields);
  }
  info(msg: string, fields?: Fields) {
    this.log("info", msg, fields);
  }
  warn(msg: string, fields?: Fields) {
    this.log("warn", msg, fields);
  }
  error(msg: string, fields?: Fields) {
    this.log("error", msg, fields);
  }
}

/** The process's logger; the service sets its level from the settings at start. */
export const log = new Logger();
