import { useRef, useState } from "react";
import { useDocumentState } from "../components/DocumentProvider";
import { EmojiModalPicker } from "./menus/EmojiModalPicker";

/**
 * Shows the chosen emoji at once and sends it; anything but a success answer
 * puts the previous one back.
 */
export async function saveEmoji(
  chosen: string,
  previous: string,
  send: ((emojiIcon: string) => Promise<{ status: number }>) | undefined,
  show: (emoji: string) => void,
): Promise<void> {
  show(chosen);
  if (!send) return;
  try {
    const answer = await send(chosen);
    if (answer.status < 200 || answer.status >= 300) throw new Error(`status ${answer.status}`);
  } catch (error) {
    console.error("Failed to update emoji:", error);
    show(previous);
  }
}

/** The document's emoji above its title; a click opens the picker. */
export function DocumentEmojiButton({
  sendEmoji,
  canEdit,
}: {
  sendEmoji?: (emojiIcon: string) => Promise<{ status: number }>;
  canEdit: boolean;
}) {
  const docState = useDocumentState();
  const anchor = useRef<HTMLButtonElement>(null);
  const [open, setOpen] = useState(false);
  // The record is the one truth once it exists: the agent changes the emoji
  // through it too, and a pick kept here would hide that change.
  const [shown, setShown] = useState<string | null>(null);
  const emoji = docState.document ? (docState.document.emojiIcon ?? "") : (shown ?? "");

  const choose = (chosen: string) => {
    setOpen(false);
    return saveEmoji(chosen, emoji, sendEmoji, (e) => {
      setShown(e);
      docState.updateDocumentMetadata({ emojiIcon: e });
    });
  };

  return (
    <div className="document-emoji">
      <button
        ref={anchor}
        type="button"
        className={`document-emoji-button${emoji ? "" : " placeholder"}`}
        aria-label={emoji ? "Change document emoji" : "Add document emoji"}
        disabled={!canEdit}
        onClick={() => setOpen((o) => !o)}
      >
        {emoji || "📄"}
      </button>
      <EmojiModalPicker isOpen={open} onClose={() => setOpen(false)} onSelect={(e) => void choose(e.char)} anchorEl={anchor.current} />
    </div>
  );
}
