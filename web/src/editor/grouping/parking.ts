// Wrappers far from the viewport keep their blocks out of the page. The view
// still owns and updates every block's DOM; only the wrapper's body element is
// taken out of the editor element, and the wrapper keeps its height in its
// place. WebKit keeps a render tree (and styles) for every element in the page,
// skipped wrappers included: for 10,000 blocks that is most of the web
// process's memory for the document, and putting a whole unfolded document back
// at once costs it hundreds of milliseconds of style work.
//
// A wrapper comes back before it can be seen (an observer with a margin of
// more than a screen above and below) and before the caret can reach it: the
// wrappers around the selection's ends are always in the page, and the view
// writes the selection only after they are back (see `reveal`).
//
// Wrappers created far off screen (a draw that creates many: opening, a large
// paste) are not even drawn: the view keeps only their size, and draws their
// blocks when they come back (our prosemirror-view patch, "lazy" groups).
import type { Node as PMNode } from "prosemirror-model";

/** A wrapper whose blocks are out of the page while it is far off screen. */
export const PARKED_GROUP_CLASS = "tessel-block-group-parked";
/** Fired on the editor element when wrappers came back or left: what is measured inside them moved. */
export const GROUPS_SHOWN_EVENT = "tessel-groups-shown";

// How far beyond the scrolled area a wrapper stays in the page, as a share of the area's height.
const NEAR_MARGIN = "150% 0px";
// More new wrappers than this in one draw (opening, a large paste or remote change) are drawn parked.
const BULK_WRAPPERS = 8;

export interface Wrapper {
  readonly id: number;
  readonly dom: HTMLElement;
  readonly body: HTMLElement;
  folded: boolean;
  parked: boolean;
  /** Within the observer's margin at its last report (true until the first). */
  near: boolean;
  /** Has the view draw the wrapper's blocks if it left them undrawn (see `undrawn`). */
  draw?: () => void;
  /** The wrapper's blocks when the view has not drawn them yet (created far off screen); null once drawn. */
  undrawn?: () => readonly PMNode[] | null;
}

const parkedByEditor = new WeakMap<Element, () => Wrapper[]>();

/** The wrappers of an editor element whose blocks are out of the page now (not folded). */
export function parkedWrappers(editor: Element): Wrapper[] {
  return parkedByEditor.get(editor)?.() ?? [];
}

/** The nearest scrolled ancestor: the observer's margin must apply to it, not to the window. */
function scrollParent(el: HTMLElement): HTMLElement | null {
  for (let cur = el.parentElement; cur; cur = cur.parentElement) {
    const overflow = getComputedStyle(cur).overflowY;
    if (overflow === "auto" || overflow === "scroll") return cur;
  }
  return null;
}

export class Parking {
  private observer: IntersectionObserver | null = null;
  private editor: HTMLElement | null = null;
  private readonly byDom = new WeakMap<Element, Wrapper>();
  /** Whether wrappers created by the coming draw start parked. */
  private parkNew = false;
  /** Ids of the wrappers that must stay in the page (around the selection's ends). */
  pinned = new Set<number>();

  constructor(
    private readonly all: Map<number, Wrapper>,
    private readonly enabled = typeof IntersectionObserver !== "undefined",
  ) {}

  /** Before a draw: how many wrappers it creates decides whether they start parked. */
  beforeDraw(created: number): void {
    this.parkNew = this.enabled && created > BULK_WRAPPERS;
  }

  /** A wrapper the view just created. */
  add(w: Wrapper, editor: HTMLElement): void {
    this.byDom.set(w.dom, w);
    w.parked = this.parkNew && !this.pinned.has(w.id);
    if (!this.enabled) return;
    if (!this.observer) this.start(editor);
    this.observer?.observe(w.dom);
  }

  remove(w: Wrapper): void {
    this.observer?.unobserve(w.dom);
  }

  /** Puts the pinned wrappers back in the page now; those no longer pinned and far off leave it. */
  pin(ids: Set<number>): void {
    const was = this.pinned;
    this.pinned = ids;
    let changed = false;
    for (const id of ids) {
      const w = this.all.get(id);
      if (w?.parked) changed = setParked(w, false) || changed;
    }
    const leaving: Wrapper[] = [];
    if (this.enabled)
      for (const id of was) {
        const w = this.all.get(id);
        if (w && !ids.has(id) && !w.near && !w.parked && !w.folded) leaving.push(w);
      }
    changed = this.park(leaving) || changed;
    if (changed) this.shown();
  }

  /** A folded wrapper about to be unfolded that waits out of the page until it nears the screen. */
  parkUnfolding(w: Wrapper): void {
    if (!this.enabled || w.parked) return;
    w.parked = true;
    w.dom.classList.add(PARKED_GROUP_CLASS);
  }

  private start(editor: HTMLElement): void {
    this.editor = editor;
    parkedByEditor.set(editor, () => [...this.all.values()].filter((w) => w.parked && !w.folded));
    this.observer = new IntersectionObserver((entries) => this.report(entries), { root: scrollParent(editor), rootMargin: NEAR_MARGIN });
  }

  private report(entries: IntersectionObserverEntry[]): void {
    const far: Wrapper[] = [];
    let changed = false;
    // A page kept alive behind another (a tab not shown) reports every wrapper far:
    // parking them would leave its first frame blank when it is shown again.
    const unseen = typeof this.editor?.checkVisibility === "function" && !this.editor.checkVisibility();
    for (const e of entries) {
      const w = this.byDom.get(e.target);
      if (!w || this.all.get(w.id) !== w) continue;
      w.near = e.isIntersecting;
      if (w.near && w.parked) changed = setParked(w, false) || changed;
      else if (!unseen && !w.near && !w.parked && !w.folded && !this.pinned.has(w.id)) far.push(w);
    }
    changed = this.park(far) || changed;
    if (changed) this.shown();
  }

  /** Parks wrappers, reading all their heights before any leaves (one layout, not one per wrapper). */
  private park(list: Wrapper[]): boolean {
    const heights = list.map((w) => w.dom.offsetHeight);
    list.forEach((w, i) => {
      w.dom.style.height = `${heights[i]}px`;
      setParked(w, true);
    });
    return list.length > 0;
  }

  private shown(): void {
    this.editor?.dispatchEvent(new Event(GROUPS_SHOWN_EVENT));
  }
}

/** Whether a wrapper's blocks are in the page: neither folded nor parked. */
export function placeBody(w: Wrapper): void {
  // Drawn while the body is still out of the page: one insertion, not one per block.
  // Drawing updates the view, which may fold or park this wrapper: decide after it.
  if (!w.folded && !w.parked) w.draw?.();
  const inPage = !w.folded && !w.parked;
  if (inPage) {
    if (w.body.parentNode !== w.dom) {
      w.dom.style.height = "";
      w.dom.appendChild(w.body);
    }
  } else if (w.body.parentNode) w.body.remove();
}

function setParked(w: Wrapper, parked: boolean): boolean {
  if (w.parked === parked) return false;
  w.parked = parked;
  w.dom.classList.toggle(PARKED_GROUP_CLASS, parked);
  placeBody(w);
  return true;
}
