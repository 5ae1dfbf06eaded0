import { memo, useCallback, useEffect, useLayoutEffect, useRef, useState } from "react";
import type { ParsedComment } from "../../document";
import { CommentThreadWidget } from "./CommentThreadWidget";
import type { CommentsController } from "../model/commentsController";
import { GROUPS_SHOWN_EVENT } from "../../editor/grouping/parking";
import { measureAnchors, measureWidgets } from "../model/measure";
import { fallbackHeight, HIDDEN_TOP, narrowShift, placeThreads, WIDGET_LIFT } from "../model/placement";

interface CommentPanelProps {
  commentIds: string[];
  threads: Map<string, ParsedComment[]>;
  controller: CommentsController;
  activeCommentId: string | null;
  onCommentClick: (id: string) => void;
  /** The editor's element (anchors are measured inside it). */
  editorElement: HTMLElement | null;
}

/** Widgets missing from the page are awaited this often, this many times. */
const RETRY_MS = 10;
const MAX_RETRIES = 20;
/** Typing moves anchors; the panel follows once the typing pauses (measuring 500 anchors must not land between keys). */
const DOC_CHANGE_DELAY_MS = 400;

interface Layout {
  tops: Map<string, number>;
  shift: { id: string; x: number } | null;
}

const Widget = memo(CommentThreadWidget);

export function CommentPanel({ commentIds, threads, controller, activeCommentId, onCommentClick, editorElement }: CommentPanelProps) {
  const panelRef = useRef<HTMLDivElement>(null);
  const [layout, setLayout] = useState<Layout>({ tops: new Map(), shift: null });
  const inputs = useRef({ commentIds, threads, activeCommentId, editorElement });
  inputs.current = { commentIds, threads, activeCommentId, editorElement };
  const frame = useRef(0);
  const retry = useRef<{ timer: ReturnType<typeof setTimeout> | null; count: number }>({ timer: null, count: 0 });

  const layoutStarted = useRef<number | null>(null);
  const anchorCache = useRef<{ doc: unknown; anchors: Map<string, number> } | null>(null);

  const place = useCallback(() => {
    layoutStarted.current = performance.now();
    const panel = panelRef.current;
    const { commentIds: ids, threads: byId, activeCommentId: active, editorElement: editor } = inputs.current;
    if (!panel || !editor) return;
    // Anchors move only with the text or the editor's size; activating a thread reuses them.
    const doc = controller.getView()?.state.doc ?? null;
    const cached = anchorCache.current;
    const anchors = cached && cached.doc === doc && ids.every((id) => cached.anchors.has(id)) ? cached.anchors : measureAnchors(editor, ids);
    anchorCache.current = { doc, anchors };
    const heights = measureWidgets(panel);
    const missing = ids.some((id) => !heights.has(id));
    const tops = placeThreads({
      ids,
      activeId: active && ids.includes(active) ? active : null,
      anchorTop: (id) => anchors.get(id) ?? 0,
      height: (id) => heights.get(id) ?? fallbackHeight(byId.get(id)?.length ?? 0, id === active),
    });
    let shift: Layout["shift"] = null;
    const area = editor.closest(".editor-column");
    const activeEl = active ? panel.querySelector<HTMLElement>(`[data-thread-id="${CSS.escape(active)}"]`) : null;
    if (area && activeEl) {
      const a = area.getBoundingClientRect();
      const x = narrowShift(a.width, a.right, panel.getBoundingClientRect().left + activeEl.offsetWidth);
      if (x !== 0) shift = { id: active!, x };
    }
    setLayout({ tops, shift });
    if (missing && retry.current.count < MAX_RETRIES) {
      retry.current.count++;
      retry.current.timer = setTimeout(place, RETRY_MS);
    } else {
      retry.current.count = 0;
    }
  }, [controller]);

  // The last placement's time, from measuring to the widgets' commit, as a "comments-layout" entry (read by the benchmark).
  useLayoutEffect(() => {
    if (layoutStarted.current === null) return;
    performance.clearMeasures?.("comments-layout");
    performance.measure?.("comments-layout", { start: layoutStarted.current });
    layoutStarted.current = null;
  }, [layout]);

  const schedule = useCallback(() => {
    cancelAnimationFrame(frame.current);
    frame.current = requestAnimationFrame(place);
  }, [place]);

  useLayoutEffect(() => {
    retry.current.count = 0;
    schedule();
  }, [commentIds, activeCommentId, threads, editorElement, schedule]);

  useEffect(() => {
    const pending = retry.current; // the same record for the component's life
    let timer: ReturnType<typeof setTimeout> | null = null;
    let lastChange = -Infinity;
    const later = () => {
      lastChange = performance.now();
      anchorCache.current = null;
      if (timer) clearTimeout(timer);
      timer = setTimeout(schedule, DOC_CHANGE_DELAY_MS);
    };
    const remeasure = () => {
      // A line the writer's typing wrapped resizes the editor: that waits for the pause in typing too.
      if (performance.now() - lastChange < DOC_CHANGE_DELAY_MS) return later();
      anchorCache.current = null;
      schedule();
    };
    const off = controller.onDocChange(later);
    window.addEventListener("resize", remeasure);
    // Text moves without a change of the document too: images load, headings fold.
    const observer = typeof ResizeObserver === "undefined" || !editorElement ? null : new ResizeObserver(remeasure);
    if (observer && editorElement) observer.observe(editorElement);
    // Far wrappers coming back into the page put their marks at their real places.
    editorElement?.addEventListener(GROUPS_SHOWN_EVENT, remeasure);
    return () => {
      off();
      editorElement?.removeEventListener(GROUPS_SHOWN_EVENT, remeasure);
      observer?.disconnect();
      window.removeEventListener("resize", remeasure);
      if (timer) clearTimeout(timer);
      if (pending.timer) clearTimeout(pending.timer);
      cancelAnimationFrame(frame.current);
    };
  }, [controller, schedule, editorElement]);

  return (
    <div ref={panelRef} className="comment-panel" aria-label="Comments">
      {commentIds.map((id) => (
        <Widget
          key={id}
          id={id}
          records={threads.get(id)}
          isActive={id === activeCommentId}
          top={(layout.tops.get(id) ?? HIDDEN_TOP) - WIDGET_LIFT}
          shiftX={layout.shift?.id === id ? layout.shift.x : 0}
          onCommentClick={onCommentClick}
          onResize={schedule}
        />
      ))}
    </div>
  );
}
