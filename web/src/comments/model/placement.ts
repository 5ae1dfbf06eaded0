// Where each thread widget sits in the comment panel.

const WIDGET_GAP = 12;
/** Widgets are drawn this far above their computed top, level with the text's cap height. */
export const WIDGET_LIFT = 10;
/** The editor's offset in its column when the column cannot be found. */
export const FALLBACK_EDITOR_OFFSET = 184;
/** Where a thread whose anchor is not in the text is parked, out of sight. */
export const HIDDEN_TOP = -100000;
/** Widths at or below which the active widget is pulled into view. */
const NARROW_AREA_WIDTH = 765;
const NARROW_RIGHT_INSET = 6;

interface PlacementInput {
  /** Visible thread ids in document order. */
  ids: string[];
  activeId: string | null;
  /** Anchor top in panel coordinates; 0 when the anchor is not in the text. */
  anchorTop: (id: string) => number;
  height: (id: string) => number;
}

/** Height to assume for a widget that has not been drawn yet. */
export function fallbackHeight(records: number, active: boolean): number {
  if (records === 0) return 100;
  if (active) return 120 + 80 * (records - 1) + 60;
  return records > 1 ? 160 : 100;
}

/** The computed top of every thread (before the lift). */
export function placeThreads({ ids, activeId, anchorTop, height }: PlacementInput): Map<string, number> {
  const tops = new Map<string, number>();
  const anchors = new Map(ids.map((id) => [id, anchorTop(id)]));
  const shown: string[] = [];
  for (const id of ids) {
    if (anchors.get(id)! !== 0 || id === activeId) shown.push(id);
    else tops.set(id, HIDDEN_TOP);
  }

  const activeIndex = activeId ? shown.indexOf(activeId) : -1;
  if (activeIndex < 0) {
    let bottom = 20;
    for (const id of shown) {
      const top = Math.max(bottom, anchors.get(id)!);
      tops.set(id, top);
      bottom = top + height(id) + WIDGET_GAP;
    }
    return tops;
  }

  tops.set(activeId!, anchors.get(activeId!)!);
  for (let i = activeIndex - 1; i >= 0; i--) {
    const below = tops.get(shown[i + 1])!;
    tops.set(shown[i], Math.min(anchors.get(shown[i])!, below - WIDGET_GAP - height(shown[i])));
  }
  for (let i = activeIndex + 1; i < shown.length; i++) {
    const above = shown[i - 1];
    tops.set(shown[i], Math.max(anchors.get(shown[i])!, tops.get(above)! + height(above) + WIDGET_GAP));
  }
  return tops;
}

/**
 * Horizontal shift of the active widget: in a narrow area its right edge sits
 * just inside the area's right edge. `widgetRight` is measured unshifted.
 */
export function narrowShift(areaWidth: number, areaRight: number, widgetRight: number): number {
  if (areaWidth > NARROW_AREA_WIDTH) return 0;
  return areaRight - NARROW_RIGHT_INSET - widgetRight;
}
