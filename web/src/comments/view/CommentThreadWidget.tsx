import { useEffect, useRef, useSyncExternalStore, type CSSProperties } from "react";
import type { ParsedComment } from "../../document";
import { ChildComment } from "./ChildComment";
import { CommentEditorReadOnly } from "./CommentEditorReadOnly";
import { CommentUserAvatar } from "./CommentUserAvatar";
import { COMMENT_WIDGET_ATTR } from "../model/commentsPlugin";
import { useCommentsContext } from "./CommentsContext";
import { ParentComment } from "./ParentComment";
import { HIDDEN_TOP } from "../model/placement";
import { ReplyEditor } from "./ReplyEditor";
import { useUserProfiles } from "./UserProfileProvider";

interface CommentThreadWidgetProps {
  id: string;
  records: ParsedComment[] | undefined;
  isActive: boolean;
  /** Top in panel coordinates (already lifted). */
  top: number;
  /** Horizontal shift of an active widget in a narrow area. */
  shiftX?: number;
  onCommentClick: (id: string) => void;
  /** The widget's height changed: the panel places the threads again. */
  onResize: () => void;
}

const replyCountText = (n: number) => (n === 0 ? "No replies" : n === 1 ? "1 reply" : `${n} replies`);

function ActiveThread({ id, records }: { id: string; records: ParsedComment[] }) {
  const { controller, currentUserId, canEdit, isLocal } = useCommentsContext();
  const ids = records.map((r) => r.id);
  const editingId = useSyncExternalStore(controller.drafts.subscribe, () => controller.drafts.editingAmong(ids));
  const [root, ...replies] = records;
  useUserProfiles(isLocal ? [] : [currentUserId, ...records.map((r) => r.authorPublicID)]);
  const pendingAlone = root.status === "pending_submission" && replies.length === 0;
  return (
    <article className="comment-thread is-active" aria-label={`Active comment thread with ${replies.length} ${replies.length === 1 ? "reply" : "replies"}`}>
      <ParentComment comment={root} editingId={editingId} />
      {!pendingAlone && (
        <>
          {replies.map((reply, i) => (
            <ChildComment key={reply.id} comment={reply} index={i + 1} editingId={editingId} />
          ))}
          {canEdit && <ReplyEditor rootId={id} readOnly={editingId !== null || root.status === "pending_submission"} />}
        </>
      )}
    </article>
  );
}

function CollapsedThread({ id, records, onClick }: { id: string; records: ParsedComment[]; onClick: () => void }) {
  const { controller, isLocal } = useCommentsContext();
  useSyncExternalStore(controller.drafts.subscribe, controller.drafts.version);
  const draft = controller.drafts.hasDraft(
    id,
    records.map((r) => r.id),
  );
  const [root, ...replies] = records;
  const latest = replies[replies.length - 1];
  const more = replies.length - 1;
  return (
    <button
      type="button"
      id={`comment-${id}`}
      className="comment-thread is-collapsed"
      aria-label={`Expand comment thread. ${replyCountText(replies.length)}`}
      onClick={onClick}
    >
      <div className="comment-collapsed-root">
        {!isLocal && <CommentUserAvatar publicId={root.authorPublicID} size="small" />}
        <CommentEditorReadOnly body={root.rootNode} className="is-clamped" />
      </div>
      {latest && (
        <section className="comment-latest-reply" aria-label="Latest reply">
          {!isLocal && <CommentUserAvatar publicId={latest.authorPublicID} size="small" />}
          <CommentEditorReadOnly body={latest.rootNode} className="is-clamped" />
        </section>
      )}
      {more > 0 && (
        <span className="comment-more-replies" title={`${more} additional replies`}>
          +{more} more replies
        </span>
      )}
      {draft && <span className="comment-draft-note">Unsaved draft</span>}
    </button>
  );
}

function OrphanThread({ id }: { id: string }) {
  const { controller, canEdit } = useCommentsContext();
  return (
    <div className="comment-thread is-orphan" role="note">
      <span>This comment is no longer available.</span>
      {canEdit && (
        <button type="button" className="comment-link-button" onClick={() => controller.removeOrphanMark(id)}>
          Remove highlight
        </button>
      )}
    </div>
  );
}

export function CommentThreadWidget({ id, records, isActive, top, shiftX = 0, onCommentClick, onResize }: CommentThreadWidgetProps) {
  const ref = useRef<HTMLDivElement>(null);
  const resize = useRef(onResize);
  resize.current = onResize;
  useEffect(() => {
    const el = ref.current;
    if (!el || typeof ResizeObserver === "undefined") return;
    let first = true;
    const observer = new ResizeObserver(() => {
      // The first report is the mount, which the panel already handles.
      if (first) first = false;
      else resize.current();
    });
    observer.observe(el);
    return () => observer.disconnect();
  }, []);

  // Whole pixels: a fractional translation blurs the text. A widget glides
  // only between two visible places, never in from its parking place. (It is
  // not hidden while parked: a new thread's editor takes the focus at once.)
  const previousTop = useRef(HIDDEN_TOP);
  const glide = previousTop.current > HIDDEN_TOP && top > HIDDEN_TOP;
  useEffect(() => {
    previousTop.current = top;
  }, [top]);
  const style: CSSProperties = {
    transform: `translate(${Math.round(shiftX)}px, ${Math.round(top)}px)`,
    transition: glide ? undefined : "none",
  };
  return (
    <div ref={ref} className={`comment-widget ${isActive ? "is-active" : ""}`} style={style} data-thread-id={id} {...{ [COMMENT_WIDGET_ATTR]: "" }}>
      {!records || records.length === 0 ? (
        <OrphanThread id={id} />
      ) : isActive ? (
        <ActiveThread id={id} records={records} />
      ) : (
        <CollapsedThread id={id} records={records} onClick={() => onCommentClick(id)} />
      )}
    </div>
  );
}
