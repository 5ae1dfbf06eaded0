import { useState } from "react";
import { acceptChanges, rejectChanges } from "../model";
import { useAgentChanges } from "./ChatReviewContext";
import "./review.css";

/** Accept and reject for the change a tool call made, or its decision once made. */
export function ToolRowReview({ toolUseId }: { toolUseId: string }) {
  const { ydoc, changes } = useAgentChanges();
  const [edited, setEdited] = useState(false);
  const change = changes.find((c) => c.toolUseId === toolUseId);
  if (!ydoc || !change) return null;
  if (change.status !== "pending") {
    return <span className={`review-row-status review-row-${change.status}`}>{change.status === "accepted" ? "Accepted" : "Rejected"}</span>;
  }
  const reject = (force: boolean) => {
    const out = rejectChanges(ydoc, [change.id], { force });
    setEdited(out.refused.some((r) => r.reason === "edited"));
  };
  const turn = changes.filter((c) => c.turnId === change.turnId && c.status === "pending").map((c) => c.id);
  return (
    <span className="review-row">
      {edited ? (
        <>
          <span className="review-row-warning">Edited since.</span>
          <button type="button" className="review-bar-button danger" onClick={() => reject(true)}>
            Reject anyway
          </button>
          <button type="button" className="review-bar-button" onClick={() => setEdited(false)}>
            Keep
          </button>
        </>
      ) : (
        <>
          <button type="button" className="review-bar-button" onClick={() => acceptChanges(ydoc, [change.id])}>
            Accept
          </button>
          <button type="button" className="review-bar-button danger" onClick={() => reject(false)}>
            Reject
          </button>
          {turn.length > 1 && (
            <>
              <button type="button" className="review-bar-button" title="Accept every pending change of this turn" onClick={() => acceptChanges(ydoc, turn)}>
                Accept turn
              </button>
              <button
                type="button"
                className="review-bar-button danger"
                title="Reject every pending change of this turn"
                onClick={() => setEdited(rejectChanges(ydoc, turn).refused.some((r) => r.reason === "edited"))}
              >
                Reject turn
              </button>
            </>
          )}
        </>
      )}
    </span>
  );
}
