// Who may read and write a document's content. Sign-in is checked here; the
// documents area installs the per-document rule (it owns records and sharing)
// with setDocumentRule. Without one, any signed-in user may sync any id.
import type { IncomingMessage } from "node:http";
import { SESSION_COOKIE, type User, userForToken } from "../auth/sessions.ts";
import type { Db } from "../db.ts";
import { parseCookies } from "../http.ts";

/** "read-only": the user may follow the document but their edits are dropped. */
export type Access = "ok" | "read-only" | "unauthenticated" | "unknown" | "forbidden";

export interface Credentials {
  /** Bearer token, or the `token` query parameter of a websocket. */
  tokens: string[];
}

export type DocumentRule = (db: Db, publicID: string, user: User) => Exclude<Access, "unauthenticated">;

let rule: DocumentRule = () => "ok";

/** Installs the per-document rule and returns the one it replaces. */
export function setDocumentRule(next: DocumentRule): DocumentRule {
  const previous = rule;
  rule = next;
  return previous;
}

/** The user of the first token that names a live session. */
export function userOf(db: Db, credentials: Credentials): User | null {
  for (const token of credentials.tokens) {
    const user = userForToken(db, token);
    if (user) return user;
  }
  return null;
}

export function documentAccess(db: Db, publicID: string, credentials: Credentials): Access {
  try {
    const user = userOf(db, credentials);
    if (!user) return "unauthenticated";
    return rule(db, publicID, user);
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
