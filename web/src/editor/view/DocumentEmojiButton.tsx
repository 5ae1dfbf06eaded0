import { useRef, useState } from "react";
import { saveEmoji, shownEmoji } from "../documentEmoji";
import { EmojiModalPicker } from "./menus/EmojiModalPicker";

interface DocumentEmojiButtonProps {
  /** The document's record, null until it is read. */
  record: { emojiIcon?: string | null } | null;
  /** Shows a newly saved emoji in the record the page holds. */
  onSaved: (emojiIcon: string) => void;
  sendEmoji?: (emojiIcon: string) => Promise<{ status: number }>;
  canEdit: boolean;
}

/** The document's emoji above its title; a click opens the picker. */
export function DocumentEmojiButton({ record, onSaved, sendEmoji, canEdit }: DocumentEmojiButtonProps) {
  const anchor = useRef<HTMLButtonElement>(null);
  const [open, setOpen] = useState(false);
  const [picked, setPicked] = useState<string | null>(null);
  const emoji = shownEmoji(record, picked);

  const choose = (chosen: string) => {
    setOpen(false);
    return saveEmoji(chosen, emoji, sendEmoji, (e) => {
      setPicked(e);
      onSaved(e);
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
