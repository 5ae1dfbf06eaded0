import { useEffect, useState } from "react";
import { chatStorageErrors, type ChatStorageErrors } from "../model/storageErrors";

// Stays until dismissed: a conversation that is not being saved is something the
// user must learn before closing the window, not a passing notice.
const style = {
  position: "fixed",
  right: 16,
  bottom: 16,
  maxWidth: 420,
  zIndex: 1000,
  display: "flex",
  gap: 12,
  alignItems: "flex-start",
  padding: "10px 12px",
  borderRadius: 8,
  background: "#7f1d1d",
  color: "#fff",
  font: "13px/1.4 system-ui, sans-serif",
  boxShadow: "0 4px 16px rgba(0, 0, 0, 0.25)",
} as const;

/** Shows the latest failed write of chat history in this window. */
export function ChatStorageNotice({ errors = chatStorageErrors }: { errors?: ChatStorageErrors }) {
  const [message, setMessage] = useState<string | null>(null);
  useEffect(() => errors.subscribe(setMessage), [errors]);
  if (!message) return null;
  return (
    <div role="alert" style={style}>
      <span style={{ flex: 1 }}>{message}</span>
      <button
        type="button"
        onClick={() => setMessage(null)}
        style={{ background: "none", border: 0, color: "inherit", cursor: "pointer", textDecoration: "underline", font: "inherit" }}
      >
        Dismiss
      </button>
    </div>
  );
}
