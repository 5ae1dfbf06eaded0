import { DOMSerializer, type Node as PMNode } from "prosemirror-model";
import { useEffect, useRef, type MouseEvent } from "react";
import { commentSchema } from "../../document";
import { openExternalUrl } from "../../platform/openExternalUrl";

const serializer = DOMSerializer.fromSchema(commentSchema);

/** Links in comments leave for the system browser; nothing else in a body is live. */
export function openCommentLink(event: MouseEvent<HTMLElement>): void {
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
  return <div ref={ref} className={`comment-body ${className ?? ""}`} role="textbox" aria-readonly="true" aria-label="Comment content" onClick={openCommentLink} />;
}
