import { useContext, useEffect, useState } from "react";
import { loadCheckpoint, restoreCheckpoint } from "../model";
import { CHECKPOINT_SAVED, checkpointTurns } from "../model";
import { ChatReviewContext } from "./ChatReviewContext";
import "./review.css";

/** "Restore to before this turn" under a user message whose checkpoint is kept. */
export function RestoreTurnButton({ turnId }: { turnId: string }) {
  const target = useContext(ChatReviewContext);
  const [available, setAvailable] = useState(false);
  const [state, setState] = useState<"idle" | "confirm" | "done" | "failed">("idle");
  useEffect(() => {
    if (!target) return;
    let live = true;
    checkpointTurns(target.documentId).then(
      (turns) => live && turns.has(turnId) && setAvailable(true),
      () => {},
    );
    // The turn's checkpoint is stored while its message is already shown.
    const saved = (e: Event) => {
      const d = (e as CustomEvent<{ documentId: string; turnId: string }>).detail;
      if (d.documentId === target.documentId && d.turnId === turnId) setAvailable(true);
    };
    window.addEventListener(CHECKPOINT_SAVED, saved);
    return () => {
      live = false;
      window.removeEventListener(CHECKPOINT_SAVED, saved);
    };
  }, [target, turnId]);
  if (!target || !available) return null;

  const restore = async () => {
    const ydoc = target.getYDoc();
    const checkpoint = ydoc ? await loadCheckpoint(target.documentId, turnId).catch(() => null) : null;
    if (!ydoc || !checkpoint) return setState("failed");
    restoreCheckpoint(ydoc, checkpoint);
    setState("done");
  };
  if (state === "confirm") {
    return (
      <div className="review-restore">
        <span>Everything written since this message, by you or the agent, is replaced.</span>
        <button type="button" className="review-bar-button danger" onClick={() => void restore()}>
          Restore
        </button>
        <button type="button" className="review-bar-button" onClick={() => setState("idle")}>
          Cancel
        </button>
      </div>
    );
  }
  return (
    <div className="review-restore">
      <button type="button" className="review-restore-link" onClick={() => setState("confirm")}>
        Restore to before this turn
      </button>
      {state === "done" ? <span className="review-restore-note">Restored</span> : null}
      {state === "failed" ? <span className="review-restore-note">The saved state could not be read.</span> : null}
    </div>
  );
}
