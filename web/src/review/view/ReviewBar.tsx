import { useEffect, useState } from "react";
import "./review.css";
import type * as Y from "yjs";
import { acceptChanges, changesMap, onReviewModeChange, pendingChanges, readReviewMode, rejectChanges, reviewUndoFor, writeReviewMode } from "../model";

/**
 * The document's review switch and the decisions on all pending agent
 * changes. Hidden while review is off and nothing is pending, so a document
 * without agent changes looks as it always did.
 */
export function ReviewBar({ ydoc, documentId }: { ydoc: Y.Doc; documentId: string }) {
  const [on, setOn] = useState(() => readReviewMode(documentId));
  const [pending, setPending] = useState(() => pendingChanges(ydoc).map((c) => c.id));
  const [edited, setEdited] = useState<string[]>([]);
  const [canUndo, setCanUndo] = useState(false);

  useEffect(() => {
    const map = changesMap(ydoc);
    const undo = reviewUndoFor(ydoc);
    const update = () => {
      setPending(pendingChanges(ydoc).map((c) => c.id));
      setCanUndo(undo.canUndo());
    };
    update();
    map.observe(update);
    undo.on("stack-item-added", update);
    undo.on("stack-item-popped", update);
    const stop = onReviewModeChange((id, value) => id === documentId && setOn(value));
    return () => {
      map.unobserve(update);
      undo.off("stack-item-added", update);
      undo.off("stack-item-popped", update);
      stop();
    };
  }, [ydoc, documentId]);

  if (!on && pending.length === 0) return null;
  const count = pending.length;
  const rejectAll = (force: boolean) => {
    const out = rejectChanges(ydoc, force ? edited : pending, { force });
    setEdited(out.refused.filter((r) => r.reason === "edited").map((r) => r.id));
  };
  return (
    <div className="review-bar" role="toolbar" aria-label="Review agent changes">
      <label className="review-bar-switch">
        <input type="checkbox" checked={on} onChange={(e) => writeReviewMode(documentId, e.target.checked)} />
        <span>Review changes</span>
      </label>
      <span className="review-bar-count">
        {count === 0 ? "No pending agent changes" : count === 1 ? "1 pending agent change" : `${count} pending agent changes`}
      </span>
      {edited.length > 0 && (
        <span className="review-bar-warning">
          {edited.length === 1 ? "1 change was edited since." : `${edited.length} changes were edited since.`}{" "}
          <button type="button" className="review-bar-button danger" onClick={() => rejectAll(true)}>
            Reject anyway
          </button>
          <button type="button" className="review-bar-button" onClick={() => setEdited([])}>
            Keep
          </button>
        </span>
      )}
      <span className="review-bar-actions">
        <button type="button" className="review-bar-button" disabled={!canUndo} onClick={() => reviewUndoFor(ydoc).undo()}>
          Undo
        </button>
        <button type="button" className="review-bar-button" disabled={count === 0} onClick={() => acceptChanges(ydoc, pending)}>
          Accept all
        </button>
        <button type="button" className="review-bar-button danger" disabled={count === 0} onClick={() => rejectAll(false)}>
          Reject all
        </button>
      </span>
    </div>
  );
}
