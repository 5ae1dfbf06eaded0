// The common body of a root comment and a reply: author line, body, own actions.
import { useRef, useState, useSyncExternalStore } from "react";
import type { ParsedComment } from "../../document";
import { CommentEditor, type CommentEditorHandle } from "./CommentEditor";
import { CommentEditorReadOnly } from "./CommentEditorReadOnly";
import { CommentUserAvatar } from "./CommentUserAvatar";
import { DELETE_COMMENT_EVENT } from "../model/commentsPlugin";
import { editDraftKey } from "../model/drafts";
import { useCommentsContext } from "./CommentsContext";
import { clockTick, subscribeClock, timeAgo } from "../model/timeAgo";
import { useUserProfile } from "./UserProfileProvider";

interface CommentCardProps {
  comment: ParsedComment;
  kind: "parent" | "child";
  label: string;
  /** The comment of this thread being edited here, if any. */
  editingId: string | null;
}

function AuthorName({ publicId, own }: { publicId: string | null; own: boolean }) {
  const profile = useUserProfile(publicId);
  const name = [profile?.firstName, profile?.lastName].filter((x) => x && x.trim()).join(" ") || "Anonymous";
  return (
    <span className="comment-author">
      {name}
      {own && <span className="comment-author-you"> (You)</span>}
    </span>
  );
}

export function CommentCard({ comment, kind, label, editingId }: CommentCardProps) {
  const { controller, currentUserId, isLocal, canEdit } = useCommentsContext();
  const editorRef = useRef<CommentEditorHandle>(null);
  useSyncExternalStore(subscribeClock, clockTick);
  const own = !!comment.authorPublicID && comment.authorPublicID === currentUserId;
  const pendingRoot = kind === "parent" && comment.status === "pending_submission";
  const editing = canEdit && own && (pendingRoot || editingId === comment.id);
  const draftKey = editDraftKey(comment.id);
  // An edit reopened after its thread collapsed starts from the text left in it.
  const startBody = (editing && controller.drafts.body(draftKey)) || comment.rootNode;
  const [hasText, setHasText] = useState(() => startBody.textContent.trim() !== "");
  const component = kind === "parent" ? "ParentComment" : "ChildComment";

  const save = () => {
    const body = editorRef.current?.getBody();
    if (!body) throw new Error(`${component} ${comment.id} has no root node`);
    if (body.textContent.trim() === "") return;
    if (pendingRoot) controller.updateComment(comment.id, { status: "published", rootNode: body });
    else controller.endEdit(comment.id, body);
  };
  const cancel = () => {
    if (pendingRoot) {
      controller.deleteComment(comment.id);
      return;
    }
    controller.endEdit(comment.id);
    editorRef.current?.setBody(comment.rootNode);
  };
  const edit = () => controller.beginEdit(comment.id);
  const remove = () => window.dispatchEvent(new CustomEvent(DELETE_COMMENT_EVENT, { detail: comment.id }));

  return (
    // A name on a plain div is dropped from the accessibility tree: the group role carries it.
    <div className={`comment-card comment-card-${kind}`} role="group" aria-label={label}>
      <div className="comment-card-head">
        {!isLocal && <CommentUserAvatar publicId={comment.authorPublicID} size="small" />}
        <div className="comment-card-meta">
          {!isLocal && <AuthorName publicId={comment.authorPublicID} own={own} />}
          <span className="comment-time">{pendingRoot ? "New comment" : timeAgo(comment.timestamp)}</span>
        </div>
      </div>
      {editing ? (
        <CommentEditor
          ref={editorRef}
          initialBody={startBody}
          editable
          onSubmit={save}
          onTextChange={setHasText}
          onChange={pendingRoot ? undefined : (body) => controller.drafts.setBody(draftKey, body)}
          placeholder={pendingRoot ? "Add a comment…" : undefined}
        />
      ) : (
        <CommentEditorReadOnly body={comment.rootNode} />
      )}
      {canEdit && own && (
        <div className="comment-actions">
          {editing ? (
            <>
              <button
                type="button"
                className="comment-button primary"
                disabled={!hasText}
                onClick={save}
                aria-label={kind === "parent" ? "Post Comment" : "Save Comment"}
              >
                {pendingRoot ? "Post" : "Save"}
              </button>
              <button type="button" className="comment-button" onClick={cancel} aria-label={kind === "parent" ? "Cancel Post Comment" : "Cancel Comment"}>
                Cancel
              </button>
            </>
          ) : (
            <>
              <button type="button" className="comment-link-button" onClick={edit} aria-label="Edit Comment" disabled={editingId !== null}>
                Edit
              </button>
              <span className="comment-actions-sep" aria-hidden="true">
                •
              </span>
              <button type="button" className="comment-link-button danger" onClick={remove} aria-label="Delete Comment">
                Delete
              </button>
            </>
          )}
        </div>
      )}
    </div>
  );
}
