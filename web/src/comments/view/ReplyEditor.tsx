import { useRef, useState } from "react";
import { commentSchema } from "../../document";
import { CommentEditor, type CommentEditorHandle } from "./CommentEditor";
import { useCommentsContext } from "./CommentsContext";
import { replyDraftKey } from "../model/drafts";

const emptyBody = () => commentSchema.topNodeType.create(null, commentSchema.nodes.paragraph.create());

/**
 * The reply box under an active thread; read-only while a comment of the thread
 * is edited. Its text outlives the thread's collapse, as a draft.
 */
export function ReplyEditor({ rootId, readOnly }: { rootId: string; readOnly: boolean }) {
  const { controller } = useCommentsContext();
  const editorRef = useRef<CommentEditorHandle>(null);
  const key = replyDraftKey(rootId);
  const [draft] = useState(() => controller.drafts.body(key));
  const [hasText, setHasText] = useState(() => !!draft);

  const clear = () => {
    editorRef.current?.setBody(emptyBody());
    controller.drafts.setBody(key, null);
    setHasText(false);
  };
  const post = () => {
    const body = editorRef.current?.getBody();
    if (!body || body.textContent.trim() === "") return;
    controller.addReply(rootId, body);
    clear();
  };

  return (
    <section className="comment-reply" aria-label="Reply editor">
      <CommentEditor
        ref={editorRef}
        initialBody={draft}
        editable={!readOnly}
        onSubmit={post}
        onTextChange={setHasText}
        onChange={(body) => controller.drafts.setBody(key, body)}
        placeholder="Reply…"
      />
      {hasText && (
        <div className="comment-actions">
          <button type="button" className="comment-button primary" onClick={post} aria-label="Post Reply Comment">
            Post
          </button>
          <button type="button" className="comment-button" onClick={clear} aria-label="Cancel Reply Comment">
            Cancel
          </button>
        </div>
      )}
    </section>
  );
}
