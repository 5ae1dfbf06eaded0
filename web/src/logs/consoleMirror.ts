// Mirrors console output to the service's log endpoints in batches. Everything here
// must stay quiet on failure: a log call that throws or logs would loop.
import { serviceUrl } from "../service/apiUrl";
import type { ServiceRequestOptions } from "../service/serviceRequest";

const BATCH_SIZE = 10;
const BATCH_TIMEOUT = 5000;
const MAX_MESSAGE_LENGTH = 1000;
const SESSION_STORAGE_KEY = "console-logger-session-id";

type LogLevel = "debug" | "info" | "warn" | "error";

interface LogEntry {
  level: LogLevel;
  message: string;
  metadata: Record<string, unknown>;
  timestamp: string;
  sessionId: string;
}

interface ConsoleMirrorEnv {
  console: Console;
  request(url: string, options: ServiceRequestOptions): Promise<unknown>;
  sessionStorage?: Pick<Storage, "getItem" | "setItem">;
  window?: Pick<Window, "addEventListener"> & { location?: { href: string } };
  document?: Pick<Document, "addEventListener"> & { visibilityState?: string };
  userAgent?: string;
}

const METHODS: [keyof Console, LogLevel][] = [
  ["log", "info"],
  ["info", "info"],
  ["warn", "warn"],
  ["error", "error"],
  ["debug", "debug"],
  ["trace", "debug"],
];

function errorInfo(e: unknown) {
  return e instanceof Error ? { name: e.name, message: e.message, stack: e.stack } : null;
}

function formatMessage(args: unknown[]): string {
  let text: string;
  try {
    text = args.map((a) => (typeof a === "string" ? a : a !== null && typeof a === "object" ? JSON.stringify(a, null, 2) : String(a))).join(" ");
  } catch {
    text = "[Unable to serialize args]";
  }
  return text.slice(0, MAX_MESSAGE_LENGTH);
}

function newSessionId(): string {
  return `web-${Math.random().toString(36).slice(2, 11).padEnd(9, "0")}-${Date.now()}`;
}

export interface ConsoleMirror {
  flush(): void;
  uninstall(): void;
}

export function installConsoleMirror(env: ConsoleMirrorEnv): ConsoleMirror {
  let sessionId: string;
  try {
    sessionId = env.sessionStorage?.getItem(SESSION_STORAGE_KEY) ?? "";
    if (!sessionId) {
      sessionId = newSessionId();
      env.sessionStorage?.setItem(SESSION_STORAGE_KEY, sessionId);
    }
  } catch {
    sessionId = newSessionId();
  }

  let queue: LogEntry[] = [];
  let timer: ReturnType<typeof setTimeout> | null = null;

  const flush = () => {
    if (timer) clearTimeout(timer);
    timer = null;
    const logs = queue;
    queue = [];
    if (logs.length === 0) return;
    const send =
      logs.length === 1
        ? env.request(serviceUrl("/api/log"), { method: "POST", body: logs[0] })
        : env.request(serviceUrl("/api/log/batch"), { method: "POST", body: { logs } });
    void Promise.resolve(send).catch(() => undefined);
  };

  const enqueue = (level: LogLevel, message: string, metadata: Record<string, unknown>) => {
    queue.push({ level, message: message.slice(0, MAX_MESSAGE_LENGTH), metadata, timestamp: new Date().toISOString(), sessionId });
    if (queue.length >= BATCH_SIZE) flush();
    else if (!timer) timer = setTimeout(flush, BATCH_TIMEOUT);
  };

  const originals = new Map<keyof Console, unknown>();
  for (const [name, level] of METHODS) {
    const original = env.console[name] as (...a: unknown[]) => void;
    originals.set(name, original);
    (env.console as unknown as Record<string, unknown>)[name] = (...args: unknown[]) => {
      original.apply(env.console, args);
      try {
        const metadata: Record<string, unknown> = { timestamp: Date.now() };
        const err = errorInfo(args[0]);
        if (err) metadata.error = err;
        if (name === "trace") metadata.isTrace = true;
        enqueue(level, formatMessage(args), metadata);
      } catch {
        /* never let mirroring break the caller */
      }
    };
  }

  const href = () => env.window?.location?.href ?? "";
  const onError = (e: Event) => {
    const ev = e as ErrorEvent;
    enqueue("error", `Uncaught Error: ${ev.message}`, {
      filename: ev.filename,
      lineno: ev.lineno,
      colno: ev.colno,
      error: errorInfo(ev.error),
      url: href(),
      userAgent: env.userAgent,
      isGlobalError: true,
    });
  };
  const onRejection = (e: Event) => {
    const reason = (e as PromiseRejectionEvent).reason;
    const text = reason === undefined || reason === null ? "Unknown reason" : reason instanceof Error ? reason.message : String(reason);
    enqueue("error", `Unhandled Promise Rejection: ${text}`, {
      reason: reason instanceof Error ? errorInfo(reason) : reason,
      url: href(),
      userAgent: env.userAgent,
      isUnhandledRejection: true,
    });
  };
  const onHidden = () => {
    if (env.document?.visibilityState === "hidden") flush();
  };
  env.window?.addEventListener("error", onError);
  env.window?.addEventListener("unhandledrejection", onRejection);
  env.window?.addEventListener("beforeunload", flush);
  env.window?.addEventListener("pagehide", flush);
  env.document?.addEventListener("visibilitychange", onHidden);

  return {
    flush,
    uninstall() {
      for (const [name, fn] of originals) (env.console as unknown as Record<string, unknown>)[name] = fn;
      const w = env.window as unknown as Window | undefined;
      w?.removeEventListener?.("error", onError);
      w?.removeEventListener?.("unhandledrejection", onRejection);
      w?.removeEventListener?.("beforeunload", flush);
      w?.removeEventListener?.("pagehide", flush);
      (env.document as unknown as Document | undefined)?.removeEventListener?.("visibilitychange", onHidden);
    },
  };
}
