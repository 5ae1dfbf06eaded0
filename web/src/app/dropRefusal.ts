export const DROP_REFUSAL_TITLE = "Did you mean to drop that file?";
export const DROP_REFUSAL_TEXT = "Dropping files is only supported in the editor area.";

export interface DropFacts {
  /** An element (the editor, an attachment zone) already took the drop. */
  claimed: boolean;
  /** The drag carries files, not just text or a link. */
  hasFiles: boolean;
  inEditor: boolean;
  /** An input, text area or other editable element outside the editor. */
  inTextField: boolean;
}

/**
 * "leave": the browser's own handling (text dropped into a field lands there);
 * "block": nothing happens; "refuse": nothing happens and the user is told.
 */
export type DropOutcome = "leave" | "block" | "refuse";

export function dropOutcome(d: DropFacts): DropOutcome {
  if (d.claimed) return "leave";
  if (!d.hasFiles) return d.inEditor || d.inTextField ? "leave" : "block";
  // A file the editor does not take (not a picture) is no reason to say "outside the editor".
  return d.inEditor ? "block" : "refuse";
}

function factsOf(event: DragEvent): DropFacts {
  const target = event.target as Element | null;
  const el = target && typeof target.closest === "function" ? target : null;
  const types = event.dataTransfer ? Array.from(event.dataTransfer.types ?? []) : [];
  return {
    claimed: event.defaultPrevented,
    hasFiles: types.includes("Files"),
    inEditor: !!el?.closest(".ProseMirror, .editor-mount"),
    inTextField: !!el && (el.tagName === "INPUT" || el.tagName === "TEXTAREA" || (el as HTMLElement).isContentEditable),
  };
}

/**
 * Makes the whole page a drop target so that WebKit never navigates the window to
 * a dropped file or link, then decides what an unclaimed drop does.
 */
export function installDropRefusal(target: Window, tellUser: () => void): () => void {
  const onDragOver = (event: DragEvent) => event.preventDefault();
  const onDrop = (event: DragEvent) => {
    const outcome = dropOutcome(factsOf(event));
    if (outcome === "leave") return;
    event.preventDefault();
    if (outcome === "refuse") tellUser();
  };
  target.addEventListener("dragover", onDragOver);
  target.addEventListener("drop", onDrop);
  return () => {
    target.removeEventListener("dragover", onDragOver);
    target.removeEventListener("drop", onDrop);
  };
}
