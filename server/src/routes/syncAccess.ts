// Who may read and write a document's content. Sign-in is checked here; the
// documents area installs the per-document rule (it owns records and sharing)
// with setDocumentRule. Without one, any signed-in user may sync any id.
import type { IncomingMessage } from "node:http";
import { SESSION_COOKIE, type User, userForToken } from "../auth/sessions.ts";
import type { Database } from "../storage/database.ts";
import { parseCookies } from "../http.ts";

/** "read-only": the user may follow the document but their edits are dropped. */
export type Access = "ok" | "read-only" | "unauthenticated" | "unknown" | "forbidden";

export interface Credentials {
  /** Bearer token, or the `token` query parameter of a websocket. */
  tokens: string[];
}

type Granted = Exclude<Access, "unauthenticated">;
export type DocumentRule = (db: Database, publicID: string, user: User) => Granted | Promise<Granted>;

let rule: DocumentRule = () => "ok";

/** Installs the per-document rule and returns the one it replaces. */
export function setDocumentRule(next: DocumentRule): DocumentRule {
  const previous = rule;
  rule = next;
  return previous;
}

/** The user of the first token that names a live session. */
export async function userOf(db: Database, credentials: Credentials): Promise<User | null> {
  for (const token of credentials.tokens) {
    const user = await userForToken(db, token);
    if (user) return user;
  }
  return null;
}

export async function documentAccess(db: Database, publicID: string, credentials: Credentials): Promise<Access> {
  try {
    const user = await userOf(db, credentials);
    if (!user) return "unauthenticated";
    return await rule(db, publicID, user);
  } catch (err) {
    console.error("[server] access check failed:", err);
    return "forbidden";
  }
}

/** Bearer header, then the `token` query parameter, then the session cookie. */
export function credentialsOf(req: IncomingMessage, url: URL): Credentials {
  const tokens: string[] = [];
  const bearer = /^Bearer\s+(\S+)\s*$/i.exec(req.headers.authorization ?? "")?.[1];
  if (bearer) tokens.push(bearer);
  const query = url.searchParams.get("token");
  if (query) tokens.push(query);
  const cookie = parseCookies(req.headers.cookie)[SESSION_COOKIE];
  if (cookie) tokens.push(cookie);
  return { tokens };
}
