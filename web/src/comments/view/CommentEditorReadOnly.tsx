import type { Node as PMNode } from "prosemirror-model";
import { useEffect, useRef, type MouseEvent } from "react";
import { commentSchema } from "../../document";
import { readOnlySerializer } from "../../images/imageDom";
import { openExternalUrl } from "../../platform/openExternalUrl";

// The agent writes comments too, indistinguishable from people's: their images
// follow the agent's rule (the service's own images and data load, any other
// address waits for a click).
const serializer = readOnlySerializer(commentSchema, { writer: "agent" });

/** Links in comments leave for the system browser; nothing else in a body is live. */
export function openCommentLink(event: MouseEvent<HTMLElement>): void {
  if ((event.target as Element).closest?.(".image-load-button")) return;
  const anchor = (event.target as Element).closest?.("a[href]");
  if (!anchor) return;
  event.preventDefault();
  const href = anchor.getAttribute("href") ?? "";
  if (/^(https?:|mailto:)/i.test(href)) void openExternalUrl(href);
}

/** A comment body drawn without an editor (cheap enough for hundreds of threads). */
export function CommentEditorReadOnly({ body, className }: { body: PMNode; className?: string }) {
  const ref = useRef<HTMLDivElement>(null);
  useEffect(() => {
    const el = ref.current;
    if (!el) return;
    el.replaceChildren(serializer.serializeFragment(body.content, { document: el.ownerDocument }));
  }, [body]);
  return (
    <div ref={ref} className={`comment-body ${className ?? ""}`} role="textbox" aria-readonly="true" aria-label="Comment content" onClick={openCommentLink} />
  );
}
