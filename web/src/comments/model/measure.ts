// Reads the page for the placement: anchor tops and widget heights.
import { parkedWrappers } from "../../editor/grouping/parking";
import { FALLBACK_EDITOR_OFFSET } from "./placement";

/** Top of the first element carrying each id, in the coordinates of the editor's column. */
export function measureAnchors(editor: HTMLElement, ids: readonly string[]): Map<string, number> {
  const wanted = new Set(ids);
  const out = new Map<string, number>();
  const editorTop = editor.getBoundingClientRect().top;
  const column = editor.closest(".editor-column-inner");
  const offset = column ? editorTop - column.getBoundingClientRect().top : FALLBACK_EDITOR_OFFSET;
  // One pass over the marks: a selector per id would walk the document once per thread.
  for (const el of editor.querySelectorAll<HTMLElement>(".comment-mark[data-comment-id]")) {
    const id = el.getAttribute("data-comment-id")!;
    if (!wanted.has(id) || out.has(id)) continue;
    out.set(id, el.getBoundingClientRect().top - editorTop + offset);
    if (out.size === wanted.size) break;
  }
  // Marks in wrappers far off screen are out of the page: their wrapper's top stands in until it comes back.
  if (out.size < wanted.size)
    for (const w of parkedWrappers(editor)) {
      const top = w.dom.getBoundingClientRect().top - editorTop + offset;
      const place = (id: string) => {
        if (wanted.has(id) && !out.has(id)) out.set(id, top);
      };
      // A wrapper never drawn has no marks in the page: its blocks say where the threads are.
      const blocks = w.undrawn?.();
      if (blocks)
        for (const block of blocks)
          block.descendants((node) => {
            for (const m of node.marks) if (m.type.name === "comment" && typeof m.attrs.commentId === "string") place(m.attrs.commentId);
          });
      else for (const el of w.body.querySelectorAll<HTMLElement>(".comment-mark[data-comment-id]")) place(el.getAttribute("data-comment-id")!);
    }
  return out;
}

/** Rendered heights of the widgets present in the panel. */
export function measureWidgets(panel: HTMLElement): Map<string, number> {
  const out = new Map<string, number>();
  for (const el of panel.querySelectorAll<HTMLElement>("[data-thread-id]")) out.set(el.getAttribute("data-thread-id")!, el.offsetHeight);
  return out;
}
