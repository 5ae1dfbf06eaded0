import { useRef, useState } from "react";
import { useDocumentState } from "../documents/view/DocumentProvider";
import { saveEmoji, shownEmoji } from "./documentEmoji";
import { EmojiModalPicker } from "./menus/EmojiModalPicker";

export { saveEmoji };

/** The document's emoji above its title; a click opens the picker. */
export function DocumentEmojiButton({ sendEmoji, canEdit }: { sendEmoji?: (emojiIcon: string) => Promise<{ status: number }>; canEdit: boolean }) {
  const docState = useDocumentState();
  const anchor = useRef<HTMLButtonElement>(null);
  const [open, setOpen] = useState(false);
  const [picked, setPicked] = useState<string | null>(null);
  const emoji = shownEmoji(docState.document, picked);

  const choose = (chosen: string) => {
    setOpen(false);
    return saveEmoji(chosen, emoji, sendEmoji, (e) => {
      setPicked(e);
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
