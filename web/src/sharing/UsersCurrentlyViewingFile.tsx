import { useEffect, useState } from "react";
import { useDocumentManager } from "../documents/view/DocumentManagerProvider";
import { avatarLook, CLI_LOGO, cssColor, type PresenceEntry, presenceEntries } from "./presence";

function Avatar({ entry }: { entry: PresenceEntry }) {
  const look = avatarLook(entry);
  const color = cssColor(entry.color);
  const label = entry.fullName || entry.name;
  return (
    <span className="presence-avatar" style={{ borderColor: color, background: color }} data-tooltip={label}>
      {look.kind === "picture" && <img src={look.src} alt={label} referrerPolicy="no-referrer" />}
      {look.kind === "cli" && <img src={CLI_LOGO} alt={look.alt} />}
      {look.kind === "initials" && <span aria-label={label}>{look.text}</span>}
    </span>
  );
}

export function UsersCurrentlyViewingFile() {
  const { documentManager } = useDocumentManager();
  const [entries, setEntries] = useState<PresenceEntry[]>([]);
  const [connected, setConnected] = useState(false);
  const [provider, setProvider] = useState(() => documentManager?.getWebSocketProvider() ?? null);

  // The socket provider appears once the document has reconciled with the service.
  useEffect(() => {
    if (!documentManager) return;
    const look = () => setProvider(documentManager.getWebSocketProvider());
    look();
    documentManager.on("state-change", look);
    documentManager.on("connection-status", look);
    return () => {
      documentManager.off("state-change", look);
      documentManager.off("connection-status", look);
    };
  }, [documentManager]);

  useEffect(() => {
    if (!provider) return;
    const awareness = provider.awareness;
    const recompute = () => {
      const next = presenceEntries(awareness.getStates() as Map<number, Record<string, unknown>>);
      setConnected(next !== null);
      if (next !== null) setEntries(next);
    };
    recompute();
    awareness.on("update", recompute);
    return () => awareness.off("update", recompute);
  }, [provider]);

  if (!provider || entries.length === 0) return null;
  return (
    <div className={`presence-row ${connected ? "" : "dimmed"}`} aria-label="People viewing this document">
      {entries.map((e) => (
        <Avatar key={e.publicID} entry={e} />
      ))}
    </div>
  );
}
