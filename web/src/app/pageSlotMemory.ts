// What a hidden page must get back when it shows again. Hiding may drop the layout
// of its scroll containers (they would come back at the top) and the focus has gone
// elsewhere meanwhile, so both are noted while the page is on screen.

export interface PageSlotMemory {
  /** Restores the noted scroll offsets and, when the page held the focus, the focus. */
  restore(focus: (el: HTMLElement) => void): void;
  destroy(): void;
}

/** `isShown` tells whether the page is on screen: offsets seen while hidden are not the reader's. */
export function rememberPageSlot(slot: HTMLElement, isShown: () => boolean): PageSlotMemory {
  const scrolled = new Map<Element, { top: number; left: number }>();
  let focused: HTMLElement | null = null;
  const onScroll = (e: Event) => {
    const el = e.target;
    if (el instanceof Element && isShown()) scrolled.set(el, { top: el.scrollTop, left: el.scrollLeft });
  };
  const onFocusIn = (e: FocusEvent) => {
    focused = e.target instanceof HTMLElement ? e.target : null;
  };
  slot.addEventListener("scroll", onScroll, { capture: true, passive: true });
  slot.addEventListener("focusin", onFocusIn);
  return {
    restore(focus) {
      for (const [el, at] of scrolled) {
        if (!el.isConnected) scrolled.delete(el);
        else if (el.scrollTop !== at.top || el.scrollLeft !== at.left) {
          el.scrollTop = at.top;
          el.scrollLeft = at.left;
        }
      }
      if (focused?.isConnected && slot.contains(focused)) focus(focused);
    },
    destroy() {
      slot.removeEventListener("scroll", onScroll, { capture: true });
      slot.removeEventListener("focusin", onFocusIn);
    },
  };
}
