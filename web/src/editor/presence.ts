// The presence record this window publishes for a document once its socket is up.
import type { AuthUser } from "../auth/user";
import type { DocumentSocketProvider } from "../sync/DocumentSocketProvider";
import { publicIdToColor } from "./userColor";

export interface PresenceUser {
  color: string;
  name: string;
  publicID: string | null;
  firstName: string | null;
  lastName: string | null;
  fullName: string;
  profilePictureURL: string | null;
  sessionID: string;
}

export function presenceUser(user: AuthUser, sessionID: string, random = Math.random): PresenceUser {
  const first = user.wosFirstName || "";
  const last = user.wosLastName || "";
  const email = user.email || user.wosEmail || "";
  const publicID = user.wosId || null;
  return {
    color: publicIdToColor(publicID ?? String(random())),
    name: first || email || "Anonymous",
    publicID,
    firstName: first || null,
    lastName: last || null,
    fullName: first && last ? `${first} ${last}` : first || email || "Anonymous",
    profilePictureURL: user.wosProfilePictureUrl || null,
    sessionID,
  };
}

/** Publishes the user on every connection of the provider; returns the unsubscribe. */
export function publishPresence(provider: DocumentSocketProvider, user: AuthUser | null): () => void {
  const publish = () => {
    if (!user || !provider.wsconnected) return;
    provider.awareness.setLocalStateField("user", presenceUser(user, provider.sessionID));
  };
  const onStatus = ({ status }: { status: string }) => {
    if (status === "connected") publish();
  };
  provider.on("status", onStatus);
  publish();
  return () => provider.off("status", onStatus);
}
