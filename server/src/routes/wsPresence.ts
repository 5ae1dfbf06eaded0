// Presence as the service relays it. A client's awareness state is its own to
// shape (cursor, colour), but who it is comes from the session the socket was
// opened with: a name, public id or picture taken as sent would let any
// collaborator appear as someone else.
import type { User } from "../auth/sessions.ts";

export interface PresenceIdentity {
  name: string;
  publicID: string;
  firstName: string | null;
  lastName: string | null;
  fullName: string;
  profilePictureURL: string | null;
}

/** The identity the interface would publish for this user, from the service's record. */
export function identityOf(user: User): PresenceIdentity {
  const first = user.firstName;
  const last = user.lastName;
  return {
    name: first || user.email || "Anonymous",
    publicID: user.publicID,
    firstName: first || null,
    lastName: last || null,
    fullName: first && last ? `${first} ${last}` : first || user.email || "Anonymous",
    profilePictureURL: user.pictureUrl || null,
  };
}

// Cosmetic members of `user` a client may still choose for itself.
const CLIENT_CHOSEN = ["color", "sessionID"] as const;

/**
 * The awareness state text to relay for a client: null for a removal, the state
 * with `user` rebuilt around `identity`, or undefined when the text is not a
 * JSON object (the entry is dropped). A state never passes as the service's own.
 */
export function stampState(json: string, identity: PresenceIdentity): string | null | undefined {
  let state: unknown;
  try {
    state = JSON.parse(json);
  } catch {
    return undefined;
  }
  if (state === null) return null;
  if (typeof state !== "object" || Array.isArray(state)) return undefined;
  const { isServer: _ignored, user: sent, ...rest } = state as Record<string, unknown>;
  const user: Record<string, unknown> = {};
  if (sent && typeof sent === "object") {
    for (const key of CLIENT_CHOSEN) {
      const v = (sent as Record<string, unknown>)[key];
      if (typeof v === "string") user[key] = v;
    }
  }
  return JSON.stringify({ ...rest, user: { ...user, ...identity } });
}
