import { useLayoutEffect, useMemo, useRef } from "react";
import { useLocation } from "react-router";
import { getOpenEditorView } from "../editor/viewRegistry";
import { noteCurrentDocument } from "../editor/globals";
import { notifyDocumentShown } from "../util/documentShown";
import { PageShownContext } from "../ui/pageShown";
import { useDesktopTabs } from "../tabs/view/DesktopTabsContext";
import { idFromPath } from "../tabs/model/tabRules";
import { DEFAULT_KEEP_LIMITS, keptPages, sameKept } from "../tabs/model/keptPages";
import { rememberPageSlot, type PageSlotMemory } from "./pageSlotMemory";
import { DocumentPage } from "./pages/DocumentPage";

function isTextField(el: Element | null): boolean {
  return !!el && (el.tagName === "INPUT" || el.tagName === "TEXTAREA" || (el as HTMLElement).isContentEditable);
}

/** One document page, on screen or kept hidden as a whole (its container skips its contents). */
function PageSlot({ publicID, shown }: { publicID: string; shown: boolean }) {
  const slot = useRef<HTMLDivElement>(null);
  const memory = useRef<PageSlotMemory | null>(null);
  const wasShown = useRef(shown);

  useLayoutEffect(() => {
    const el = slot.current!;
    const m = rememberPageSlot(el, () => !el.hasAttribute("data-hidden"));
    memory.current = m;
    return () => m.destroy();
  }, []);

  // Back on screen: the scroll offsets and focus it had, and the editor is the current one again.
  useLayoutEffect(() => {
    const back = shown && !wasShown.current;
    const away = !shown && wasShown.current;
    wasShown.current = shown;
    // A hidden page may keep the focus: keys meant for the page now shown would reach it.
    const active = document.activeElement;
    if (away && active instanceof HTMLElement && slot.current!.contains(active)) active.blur();
    if (!back) return;
    const busyElsewhere = isTextField(document.activeElement) && !slot.current!.contains(document.activeElement);
    memory.current?.restore((el) => {
      if (busyElsewhere) return;
      const view = getOpenEditorView(publicID);
      if (view && view.dom.contains(el)) view.focus();
      else el.focus({ preventScroll: true });
    });
    noteCurrentDocument(publicID);
    notifyDocumentShown(publicID);
  }, [shown, publicID]);

  return (
    <div ref={slot} className="doc-page-slot" data-document-id={publicID} data-hidden={shown ? undefined : ""} aria-hidden={shown ? undefined : true}>
      <PageShownContext.Provider value={shown}>
        <DocumentPage publicID={publicID} />
      </PageShownContext.Provider>
    </div>
  );
}

/**
 * The document pages of the window: the shown one and, in the desktop shell, the
 * recently shown open tabs kept alive, so that switching tabs neither rebuilds an
 * editor nor loses its state.
 */
export function KeptDocumentPages() {
  const { pathname } = useLocation();
  const { isEnabled, tabs } = useDesktopTabs();
  const shown = idFromPath(pathname);
  const kept = useRef<string[]>([]);
  const open = useMemo(() => new Set(isEnabled ? tabs.map((t) => t.publicID) : []), [isEnabled, tabs]);

  const next = keptPages(kept.current, {
    shown,
    open,
    blocksOf: (id) => getOpenEditorView(id)?.state.doc.childCount ?? 0,
    limits: DEFAULT_KEEP_LIMITS,
  });
  if (!sameKept(next, kept.current)) kept.current = next;

  // The shown page first in the window's order, so that the first editor found is the one on screen.
  return (
    <>
      {kept.current.map((id) => (
        <PageSlot key={id} publicID={id} shown={id === shown} />
      ))}
    </>
  );
}
