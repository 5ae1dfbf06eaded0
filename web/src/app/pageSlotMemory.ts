// What a hidden page must get back when it shows again. `display: none` drops the
// layout boxes of a page: its scroll containers come back at the top and the focus
// has gone elsewhere, so both are noted while the page is on screen.

export interface PageSlotMemory {
  /** Restores the noted scroll offsets and, when the page held the focus, the focus. */
  restore(focus: (el: HTMLElement) => void): void;
  destroy(): void;
}

export function rememberPageSlot(slot: HTMLElement): PageSlotMemory {
  const scrolled = new Map<Element, { top: number; left: number }>();
  let focused: HTMLElement | null = null;
  const onScroll = (e: Event) => {
    const el = e.target;
    // Hidden, a container reports 0: only offsets seen on screen count.
    if (el instanceof Element && el.isConnected && el.getClientRects().length > 0) scrolled.set(el, { top: el.scrollTop, left: el.scrollLeft });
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
