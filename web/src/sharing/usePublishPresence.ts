import { useEffect } from "react";
import { useAuth } from "../auth/AuthProvider";
import { useDocumentManager } from "../components/DocumentManagerProvider";
import { fullName } from "../dashboard/DashboardProfile";

const PALETTE = ["3B5BDB", "2B8A3E", "C2255C", "E8590C", "7048E8", "0C8599", "B08900", "5F3DC4"];

export function colorFor(publicID: string): string {
  let hash = 0;
  for (const ch of publicID) hash = (hash * 33 + ch.charCodeAt(0)) >>> 0;
  return "uc-" + PALETTE[hash % PALETTE.length];
}

/** Tells the others on a cloud document who this client is, so its avatar shows on every screen. */
export function usePublishPresence(): void {
  const auth = useAuth();
  const { documentManager } = useDocumentManager();
  const user = auth.isAuthenticated && !auth.isUsingStubUser ? auth.user : null;
  useEffect(() => {
    if (!documentManager || !user?.wosId) return;
    const publish = () => {
      const provider = documentManager.getWebSocketProvider();
      if (!provider) return;
      const current = provider.awareness.getLocalState()?.user as { publicID?: string } | undefined;
      if (current?.publicID === user.wosId) return;
      provider.awareness.setLocalStateField("user", {
        publicID: user.wosId,
        name: user.wosFirstName || user.email,
        fullName: fullName(user),
        profilePictureURL: user.wosProfilePictureUrl,
        color: colorFor(user.wosId),
      });
    };
    publish();
    documentManager.on("state-change", publish);
    documentManager.on("connection-status", publish);
    return () => {
      documentManager.off("state-change", publish);
      documentManager.off("connection-status", publish);
    };
  }, [documentManager, user]);
}
