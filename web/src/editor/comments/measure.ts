// Reads the page for the placement: anchor tops and widget heights.
import { FALLBACK_EDITOR_OFFSET } from "./placement";

/**
 * Whether the browser skips laying out the content around `el` (inside an
 * element with `content-visibility: auto` that is off screen). Reading such an
 * element's box makes WebKit lay out everything it skips, which in a long
 * document costs hundreds of milliseconds; engines without the check measure.
 */
export function inSkippedContent(el: Element): boolean {
  if (typeof el.checkVisibility !== "function") return false;
  return el.checkVisibility() && !el.checkVisibility({ contentVisibilityAuto: true });
}

/**
 * The element whose content is skipped around `el` (the box drawn in its
 * place, sized by its `contain-intrinsic-size`), and its child holding `el`.
 */
function skippingBox(el: Element, root: Element): { box: Element; child: Element } | null {
  let child = el;
  for (let box = el.parentElement; box && box !== root; child = box, box = box.parentElement) {
    if (box.checkVisibility({ contentVisibilityAuto: true })) return { box, child };
  }
  return null;
}

/**
 * Top of the first element carrying each id, in the coordinates of the editor's column.
 * An anchor in content the browser skips is placed by its share of the skipped
 * box (its block's index among the box's children) instead of being measured:
 * that box is off screen, and its content is measured once the browser draws it
 * (see `onSkippedContentShown`).
 */
export function measureAnchors(editor: HTMLElement, ids: readonly string[]): Map<string, number> {
  const wanted = new Set(ids);
  const out = new Map<string, number>();
  const editorTop = editor.getBoundingClientRect().top;
  const column = editor.closest(".editor-column-inner");
  const offset = column ? editorTop - column.getBoundingClientRect().top : FALLBACK_EDITOR_OFFSET;
  const boxes = new Map<Element, { top: number; height: number; children: Element[] }>();
  // One pass over the marks: a selector per id would walk the document once per thread.
  for (const el of editor.querySelectorAll<HTMLElement>(".comment-mark[data-comment-id]")) {
    const id = el.getAttribute("data-comment-id")!;
    if (!wanted.has(id) || out.has(id)) continue;
    const skipped = inSkippedContent(el) ? skippingBox(el, editor) : null;
    if (!skipped) {
      out.set(id, el.getBoundingClientRect().top - editorTop + offset);
    } else {
      let box = boxes.get(skipped.box);
      if (!box) {
        const rect = skipped.box.getBoundingClientRect();
        box = { top: rect.top, height: rect.height, children: Array.from(skipped.box.children) };
        boxes.set(skipped.box, box);
      }
      const share = Math.max(0, box.children.indexOf(skipped.child)) / Math.max(1, box.children.length);
      out.set(id, box.top + share * box.height - editorTop + offset);
    }
    if (out.size === wanted.size) break;
  }
  return out;
}

/**
 * Calls `shown` when the browser starts drawing skipped content of `root` that
 * holds a comment anchor (it scrolled near the window): its anchors can be
 * measured now, at no cost. Returns the unsubscribe.
 */
export function onSkippedContentShown(root: HTMLElement, shown: () => void): () => void {
  const listener = (event: Event) => {
    const skipped = (event as Event & { skipped?: boolean }).skipped;
    const target = event.target;
    if (skipped === false && target instanceof Element && target.querySelector(".comment-mark[data-comment-id]")) shown();
  };
  // The event does not bubble: caught on its way down.
  root.addEventListener("contentvisibilityautostatechange", listener, true);
  return () => root.removeEventListener("contentvisibilityautostatechange", listener, true);
}

/** Rendered heights of the widgets present in the panel. */
export function measureWidgets(panel: HTMLElement): Map<string, number> {
  const out = new Map<string, number>();
  for (const el of panel.querySelectorAll<HTMLElement>("[data-thread-id]")) out.set(el.getAttribute("data-thread-id")!, el.offsetHeight);
  return out;
}
