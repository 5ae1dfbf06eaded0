import { useEffect, useRef, useState } from "react";
import { writeClipboardText } from "../../platform/clipboard";

/** Copies a text; reads "Copied!" for two seconds after its own successful copy. */
export function CopyButton({ text, label }: { text: () => string; label?: string }) {
  const [copied, setCopied] = useState(false);
  const timer = useRef<ReturnType<typeof setTimeout> | null>(null);
  useEffect(
    () => () => {
      if (timer.current) clearTimeout(timer.current);
    },
    [],
  );
  return (
    <button
      type="button"
      className="chat-copy-button"
      aria-label={label}
      onClick={async () => {
        try {
          await writeClipboardText(text());
        } catch {
          return;
        }
        setCopied(true);
        if (timer.current) clearTimeout(timer.current);
        timer.current = setTimeout(() => setCopied(false), 2000);
      }}
    >
      {copied ? "Copied!" : "Copy"}
    </button>
  );
}
