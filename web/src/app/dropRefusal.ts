export const DROP_REFUSAL_TITLE = "Did you mean to drop that file?";
export const DROP_REFUSAL_TEXT = "Dropping files is only supported in the editor area.";

/**
 * Makes the whole page a drop target, then refuses any drop that no element
 * (the editor, an attachment zone) has claimed by preventing its default.
 * Without the dragover handler WebKit would navigate the window to the file.
 */
export function installDropRefusal(target: Window, tellUser: () => void): () => void {
  const onDragOver = (event: DragEvent) => event.preventDefault();
  const onDrop = (event: DragEvent) => {
    if (event.defaultPrevented) return;
    event.preventDefault();
    tellUser();
  };
  target.addEventListener("dragover", onDragOver);
  target.addEventListener("drop", onDrop);
  return () => {
    target.removeEventListener("dragover", onDragOver);
    target.removeEventListener("drop", onDrop);
  };
}
