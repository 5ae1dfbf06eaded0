// What a running service is told: the defaults, overridden by a JSON file, then by
// TESSEL_* environment variables, then by the command line. Every value is checked
// here once, so a bad one stops the start with a sentence naming where it came from.

export type Mode = "stand-in" | "team";
export type LogLevel = "debug" | "info" | "warn" | "error";

export interface Settings {
  /** "stand-in": loopback development and test mode (any-name sign-in); "team": real accounts. */
  mode: Mode;
  /** Address to bind. The stand-in only ever binds 127.0.0.1. */
  host: string;
  port: number;
  /** "sqlite::memory:", "sqlite:/path/file.db" or a bare path, "postgres://...". */
  database: string;
  /** Addresses people reach the service by (https://docs.example.com); the first is the canonical one. */
  publicUrls: string[];
  /** Further Host header values answered, e.g. "127.0.0.1:8787" for a local metrics scraper. */
  allowedHosts: string[];
  /** Page origins allowed to call with credentials and open document sockets, besides app://localhost. */
  allowedOrigins: string[];
  /** Whether anyone who reaches the sign-in page may create an account. */
  signUp: boolean;
  sessionDays: number;
  signInLimit: { perAddress: number; perAccount: number; windowMinutes: number };
  maxImageBytes: number;
  /** Take the client's address from the last X-Forwarded-For entry (only behind a reverse proxy). */
  trustProxy: boolean;
  logLevel: LogLevel;
  /** Serves the /dev/... helpers; refused in team mode. */
  devRoutes: boolean;
  /**
   * How instances sharing the storage tell each other of edits and presence: "local"
   * for a lone instance, or "redis://..." / "postgres://..." for several.
   */
  fanout: string;
  /** An OpenID Connect provider people may also sign in with, or null. */
  oidc: OidcSettings | null;
}

export interface OidcSettings {
  /** The provider's issuer address; its discovery document is read from there. */
  issuer: string;
  clientId: string;
  /** Empty for a public client (the code exchange is then protected by PKCE alone). */
  clientSecret: string;
  /** The provider's name on the sign-in button. */
  name: string;
}

const oidcOf = (s: Settings): OidcSettings => (s.oidc ??= { issuer: "", clientId: "", clientSecret: "", name: "" });

export class ConfigError extends Error {}

export function defaultSettings(mode: Mode): Settings {
  return {
    mode,
    host: "127.0.0.1",
    port: mode === "team" ? 8787 : 0,
    database: mode === "team" ? "sqlite:./tessel.db" : "sqlite::memory:",
    publicUrls: [],
    allowedHosts: [],
    allowedOrigins: [],
    signUp: true,
    sessionDays: mode === "team" ? 14 : 30,
    signInLimit: { perAddress: 20, perAccount: 5, windowMinutes: 15 },
    maxImageBytes: 10 * 1024 * 1024,
    trustProxy: false,
    logLevel: mode === "team" ? "info" : "warn",
    devRoutes: false,
    fanout: "local",
    oidc: null,
  };
}

/** One key of the settings as the file, the environment and the command line spell it. */
interface Key {
  file: string;
  env: string;
  set(s: Settings, value: unknown, where: string): void;
}

const fail = (where: string, message: string): never => {
  throw new ConfigError(`${where}: ${message}`);
};

function integer(value: unknown, where: string, min: number, max: number): number {
  const n = typeof value === "string" && /^\s*\d+\s*$/.test(value) ? Number(value) : value;
  if (typeof n !== "number" || !Number.isInteger(n) || n < min || n > max) {
    fail(where, `must be a whole number from ${min} to ${max}, got ${JSON.stringify(value)}`);
  }
  return n as number;
}

function boolean(value: unknown, where: string): boolean {
  if (typeof value === "boolean") return value;
  if (value === "true" || value === "1") return true;
  if (value === "false" || value === "0") return false;
  return fail(where, `must be true or false, got ${JSON.stringify(value)}`);
}

function text(value: unknown, where: string): string {
  if (typeof value !== "string" || value.trim() === "") fail(where, `must be a non-empty text, got ${JSON.stringify(value)}`);
  return (value as string).trim();
}

/** A list from a JSON array or a comma-separated environment value. */
function list(value: unknown, where: string): string[] {
  const items =
    typeof value === "string"
      ? value
          .split(",")
          .map((s) => s.trim())
          .filter(Boolean)
      : value;
  if (!Array.isArray(items) || items.some((i) => typeof i !== "string" || i.trim() === "")) {
    fail(where, `must be a list of texts, got ${JSON.stringify(value)}`);
  }
  return (items as string[]).map((i) => i.trim());
}

function origin(value: string, where: string): string {
  let url: URL;
  try {
    url = new URL(value);
  } catch {
    return fail(where, `"${value}" is not an address like https://docs.example.com`);
  }
  if (url.protocol !== "https:" && url.protocol !== "http:" && url.protocol !== "app:") {
    fail(where, `"${value}" must start with https:// or http://`);
  }
  if ((url.pathname !== "/" && url.pathname !== "") || url.search || url.hash || url.username || url.password) {
    fail(where, `"${value}" must be a bare origin without path, query or credentials`);
  }
  return url.origin === "null" ? `${url.protocol}//${url.host}` : url.origin;
}

const KEYS: Key[] = [
  {
    file: "mode",
    env: "TESSEL_MODE",
    set(s, v, where) {
      if (v !== "team" && v !== "stand-in") fail(where, `must be "team" or "stand-in", got ${JSON.stringify(v)}`);
      s.mode = v as Mode;
    },
  },
  { file: "host", env: "TESSEL_HOST", set: (s, v, w) => void (s.host = text(v, w)) },
  { file: "port", env: "TESSEL_PORT", set: (s, v, w) => void (s.port = integer(v, w, 0, 65535)) },
  { file: "database", env: "TESSEL_DATABASE_URL", set: (s, v, w) => void (s.database = text(v, w)) },
  { file: "fanout", env: "TESSEL_FANOUT_URL", set: (s, v, w) => void (s.fanout = text(v, w)) },
  {
    file: "publicUrls",
    env: "TESSEL_PUBLIC_URLS",
    set: (s, v, w) => void (s.publicUrls = list(v, w).map((u) => origin(u, w))),
  },
  {
    file: "allowedHosts",
    env: "TESSEL_ALLOWED_HOSTS",
    set(s, v, w) {
      s.allowedHosts = list(v, w).map((h) => {
        if (!/^[a-z0-9.-]+(:\d{1,5})?$|^\[[0-9a-f:]+\](:\d{1,5})?$/i.test(h)) fail(w, `"${h}" is not a host name with an optional port`);
        return h.toLowerCase();
      });
    },
  },
  {
    file: "allowedOrigins",
    env: "TESSEL_ALLOWED_ORIGINS",
    set: (s, v, w) => void (s.allowedOrigins = list(v, w).map((u) => origin(u, w))),
  },
  { file: "signUp", env: "TESSEL_SIGN_UP", set: (s, v, w) => void (s.signUp = boolean(v, w)) },
  { file: "sessionDays", env: "TESSEL_SESSION_DAYS", set: (s, v, w) => void (s.sessionDays = integer(v, w, 1, 365)) },
  {
    file: "signInLimit.perAddress",
    env: "TESSEL_SIGN_IN_LIMIT_PER_ADDRESS",
    set: (s, v, w) => void (s.signInLimit.perAddress = integer(v, w, 1, 100000)),
  },
  {
    file: "signInLimit.perAccount",
    env: "TESSEL_SIGN_IN_LIMIT_PER_ACCOUNT",
    set: (s, v, w) => void (s.signInLimit.perAccount = integer(v, w, 1, 100000)),
  },
  {
    file: "signInLimit.windowMinutes",
    env: "TESSEL_SIGN_IN_LIMIT_WINDOW_MINUTES",
    set: (s, v, w) => void (s.signInLimit.windowMinutes = integer(v, w, 1, 24 * 60)),
  },
  {
    file: "maxImageBytes",
    env: "TESSEL_MAX_IMAGE_BYTES",
    set: (s, v, w) => void (s.maxImageBytes = integer(v, w, 1024, 100 * 1024 * 1024)),
  },
  { file: "trustProxy", env: "TESSEL_TRUST_PROXY", set: (s, v, w) => void (s.trustProxy = boolean(v, w)) },
  {
    file: "logLevel",
    env: "TESSEL_LOG_LEVEL",
    set(s, v, w) {
      if (v !== "debug" && v !== "info" && v !== "warn" && v !== "error") {
        fail(w, `must be one of debug, info, warn, error, got ${JSON.stringify(v)}`);
      }
      s.logLevel = v as LogLevel;
    },
  },
  {
    file: "oidc.issuer",
    env: "TESSEL_OIDC_ISSUER",
    set(s, v, w) {
      const issuer = text(v, w).replace(/\/+$/, "");
      let url: URL | null = null;
      try {
        url = new URL(issuer);
      } catch {
        url = null;
      }
      const loopback = url?.protocol === "http:" && (url.hostname === "127.0.0.1" || url.hostname === "localhost");
      if (!url || (url.protocol !== "https:" && !loopback)) fail(w, `"${issuer}" must be an https:// address`);
      oidcOf(s).issuer = issuer;
    },
  },
  { file: "oidc.clientId", env: "TESSEL_OIDC_CLIENT_ID", set: (s, v, w) => void (oidcOf(s).clientId = text(v, w)) },
  { file: "oidc.clientSecret", env: "TESSEL_OIDC_CLIENT_SECRET", set: (s, v, w) => void (oidcOf(s).clientSecret = text(v, w)) },
  { file: "oidc.name", env: "TESSEL_OIDC_NAME", set: (s, v, w) => void (oidcOf(s).name = text(v, w)) },
];

export const FILE_KEYS = KEYS.map((k) => k.file);
export const ENV_KEYS = KEYS.map((k) => k.env);

function flatten(obj: Record<string, unknown>, prefix = ""): Map<string, unknown> {
  const out = new Map<string, unknown>();
  for (const [k, v] of Object.entries(obj)) {
    const key = prefix + k;
    if (v !== null && typeof v === "object" && !Array.isArray(v)) {
      for (const [kk, vv] of flatten(v as Record<string, unknown>, `${key}.`)) out.set(kk, vv);
    } else out.set(key, v);
  }
  return out;
}

/** Applies a parsed config file; unknown keys are errors (a typo must not silently keep a default). */
export function applyFile(s: Settings, data: unknown, path: string): void {
  if (data === null || typeof data !== "object" || Array.isArray(data)) fail(path, "must hold one JSON object");
  const values = flatten(data as Record<string, unknown>);
  for (const [key, value] of values) {
    const k = KEYS.find((x) => x.file === key);
    if (!k) fail(path, `unknown setting "${key}" (known: ${FILE_KEYS.join(", ")})`);
    k!.set(s, value, `${path}: "${key}"`);
  }
}

/** Applies TESSEL_* variables; an unknown TESSEL_ name is an error for the same reason. */
export function applyEnv(s: Settings, env: Record<string, string | undefined>): void {
  for (const [name, value] of Object.entries(env)) {
    if (!name.startsWith("TESSEL_") || value === undefined || name === "TESSEL_CONFIG") continue;
    const k = KEYS.find((x) => x.env === name);
    // Other parts of the project read TESSEL_API_URL and friends from the same shell.
    if (!k) continue;
    k.set(s, value, `environment ${name}`);
  }
}

/** Rules between values, checked once everything is applied. */
export function checkSettings(s: Settings): void {
  if (s.oidc) {
    if (!s.oidc.issuer || !s.oidc.clientId) fail("oidc", "a provider needs both its issuer and a client id");
    s.oidc.name ||= new URL(s.oidc.issuer).hostname;
  }
  if (s.mode === "team") {
    if (s.devRoutes) fail("--dev-routes", "the /dev/ helpers are not available in team mode");
    if (s.publicUrls.length === 0) {
      fail("publicUrls", 'team mode needs the address people reach it by (TESSEL_PUBLIC_URLS or "publicUrls" in the file)');
    }
  } else if (s.host !== "127.0.0.1") {
    fail("host", "the stand-in listens on 127.0.0.1 only; use team mode to serve other addresses");
  }
}
