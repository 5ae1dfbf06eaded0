// Who is on a cloud document, from the awareness states of its socket.
import { avatarSource } from "../../images/policy";
import { initialsOf } from "../../util/initials";

export interface PresenceEntry {
  key: number;
  publicID: string;
  name: string;
  fullName: string;
  profilePictureURL: string;
  color: string;
}

export const FALLBACK_COLOR = "uc-FFA500";
const COLOR = /^(#|uc-)[0-9a-fA-F]{6}$/;

/** A colour is used only in the two shapes cursors accept; anything else is the fallback. */
export function safeColor(color: unknown): string {
  return typeof color === "string" && COLOR.test(color) ? color : FALLBACK_COLOR;
}

/** The colour as a CSS value: both shapes carry six hexadecimal digits. */
export function cssColor(color: string): string {
  return "#" + safeColor(color).slice(-6);
}

const text = (v: unknown) => (typeof v === "string" ? v : "");

/**
 * The avatars to show, or null when the service's own state is absent (the socket
 * is not connected and the previous list stays, dimmed). One entry per public id,
 * in the order the ids first appeared, the latest state winning.
 */
export function presenceEntries(states: Map<number, Record<string, unknown>>): PresenceEntry[] | null {
  const all = [...states.entries()];
  if (!all.some(([, s]) => s && s.isServer)) return null;
  const byId = new Map<string, PresenceEntry>();
  for (const [key, state] of all) {
    const user = state?.user as Record<string, unknown> | undefined;
    const publicID = text(user?.publicID);
    if (!user || publicID === "") continue;
    byId.set(publicID, {
      key,
      publicID,
      name: text(user.name),
      fullName: text(user.fullName),
      profilePictureURL: text(user.profilePictureURL),
      color: safeColor(user.color),
    });
  }
  return [...byId.values()];
}

type AvatarLook = { kind: "picture"; src: string } | { kind: "cli"; alt: string } | { kind: "initials"; text: string };

export const CLI_LOGO = "/agent-logos/cli-logo.png";

/**
 * The identity shown is what the service stamped on the state from the socket's
 * session (`user.publicID`, `name`, `fullName`, `profilePictureURL`); nothing
 * else a client sends about itself is read. A picture loads only under the
 * collaborators' image rule (images/policy.ts): a stamped address is still one
 * the user's identity provider or the person chose.
 */
export function avatarLook(entry: PresenceEntry): AvatarLook {
  const picture = entry.profilePictureURL.startsWith("http") ? avatarSource(entry.profilePictureURL) : null;
  if (picture) return { kind: "picture", src: picture };
  if (/cli/i.test(entry.name) || /cli/i.test(entry.fullName)) return { kind: "cli", alt: `${entry.name} CLI` };
  return { kind: "initials", text: initialsOf(entry.name) };
}
