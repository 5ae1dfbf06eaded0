import { request } from "node:http";
import { after, before } from "node:test";
import { defaultSettings, type Settings } from "../src/config/settings.ts";
import { startService, type RunningService } from "../src/service.ts";
import { CHALLENGE } from "./helpers.ts";

export const PUBLIC_HOST = "docs.example.test";
export const PUBLIC_ORIGIN = `https://${PUBLIC_HOST}`;
export const CALLBACK = "http://127.0.0.1:50123/callback";

export function teamSettings(overrides: Partial<Settings> = {}): Settings {
  return { ...defaultSettings("team"), port: 0, database: "sqlite::memory:", publicUrls: [PUBLIC_ORIGIN], logLevel: "error", ...overrides };
}

/** A team-mode service on a loopback port for the enclosing test file. */
export function useTeamService(overrides: Partial<Settings> = {}): { readonly svc: RunningService } {
  const holder = {} as { svc: RunningService };
  before(async () => {
    holder.svc = await startService({ settings: teamSettings(overrides) });
  });
  after(async () => {
    await holder.svc.close();
  });
  return holder;
}

export interface Answer {
  status: number;
  headers: Record<string, string | string[] | undefined>;
  body: string;
}

/**
 * A request as the reverse proxy forwards it: Host is the public name unless the
 * case says otherwise (fetch cannot set Host).
 */
export function call(
  svc: RunningService,
  method: string,
  path: string,
  opts: { headers?: Record<string, string>; body?: string | Buffer; form?: Record<string, string> } = {},
): Promise<Answer> {
  const headers: Record<string, string> = { host: PUBLIC_HOST, ...opts.headers };
  let body = opts.body;
  if (opts.form) {
    body = new URLSearchParams(opts.form).toString();
    headers["content-type"] = "application/x-www-form-urlencoded";
  }
  return new Promise((resolve, reject) => {
    const req = request({ host: "127.0.0.1", port: svc.port, path, method, headers }, (res) => {
      const chunks: Buffer[] = [];
      res.on("data", (d: Buffer) => chunks.push(d));
      res.on("end", () => resolve({ status: res.statusCode!, headers: res.headers, body: Buffer.concat(chunks).toString("utf8") }));
    });
    req.on("error", reject);
    req.end(body);
  });
}

/** The desktop sign-in's hidden fields, as the page carries them. */
export const DESKTOP = { redirect_uri: CALLBACK, desktop: "1", code_challenge: CHALLENGE, code_challenge_method: "S256" };

/** The token the desktop sign-in hands to the loopback callback, or null. */
export function tokenOf(answer: Answer): string | null {
  const location = answer.headers.location;
  return typeof location === "string" ? new URL(location).searchParams.get("token") : null;
}

export async function signUp(svc: RunningService, email: string, password = "correct horse battery", name = "Ada Lovelace"): Promise<string> {
  const a = await call(svc, "POST", "/auth/signup", { form: { ...DESKTOP, name, email, password } });
  const token = tokenOf(a);
  if (a.status !== 303 || !token) throw new Error(`sign-up answered ${a.status}: ${a.body}`);
  return token;
}

export const bearer = (token: string) => ({ authorization: `Bearer ${token}` });
