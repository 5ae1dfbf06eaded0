import { useEffect, useState } from "react";
import "./export.css";
import { Dialog } from "../../ui/Dialog";

type Phase = { kind: "ask" } | { kind: "busy" } | { kind: "done"; message: string };

/**
 * Asks what goes into a Markdown export before writing it, then says what was
 * written. `run` exports and saves; it resolves with the sentence to show, or null
 * when the user cancelled the save dialog.
 */
export function ExportDialog({
  isOpen,
  onClose,
  run,
}: {
  isOpen: boolean;
  onClose(): void;
  run(options: { includeComments: boolean }): Promise<string | null>;
}) {
  const [includeComments, setIncludeComments] = useState(false);
  const [phase, setPhase] = useState<Phase>({ kind: "ask" });
  useEffect(() => {
    if (!isOpen) return;
    // Every export starts without comments, whatever was chosen the last time.
    setIncludeComments(false);
    setPhase({ kind: "ask" });
  }, [isOpen]);

  const start = async () => {
    setPhase({ kind: "busy" });
    const message = await run({ includeComments });
    if (message === null) onClose();
    else setPhase({ kind: "done", message });
  };

  return (
    <Dialog isOpen={isOpen} onClose={onClose} title="Download as Markdown" className="export-dialog">
      {phase.kind === "done" ? (
        <>
          <p className="dialog-text" role="status">
            {phase.message}
          </p>
          <div className="dialog-actions">
            <button type="button" className="button primary" onClick={onClose} autoFocus>
              Close
            </button>
          </div>
        </>
      ) : (
        <>
          <label className="export-option">
            <input type="checkbox" checked={includeComments} disabled={phase.kind === "busy"} onChange={(e) => setIncludeComments(e.target.checked)} />
            <span>Include comments as footnotes</span>
          </label>
          <p className="dialog-text export-hint">Comments are a discussion about the text. Leave them out when the file is for someone else.</p>
          <div className="dialog-actions">
            <button type="button" className="button" onClick={onClose} disabled={phase.kind === "busy"}>
              Cancel
            </button>
            <button type="button" className="button primary" onClick={() => void start()} disabled={phase.kind === "busy"}>
              {phase.kind === "busy" ? "Exporting..." : "Export"}
            </button>
          </div>
        </>
      )}
    </Dialog>
  );
}
