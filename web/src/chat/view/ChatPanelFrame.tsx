import "./chat.css";
import { type KeyboardEvent, type MouseEvent as ReactMouseEvent, type ReactNode, useEffect, useRef } from "react";
import { MAX_PANEL_WIDTH, MIN_PANEL_WIDTH } from "../model/panelWidth";
import { startPanelDrag } from "../model/panelDrag";
import { useChatPanel } from "./ChatPanelProvider";
import { composerFocus } from "../model/composerFocus";

/**
 * The panel's place at the right of the document. Closed, it moves off-screen but
 * stays mounted, so a conversation neither ends nor goes to the background.
 */
export function ChatPanelFrame({ children }: { children: ReactNode }) {
  const { isChatPanelExpanded: open, chatPanelWidth: width, setChatPanelWidth } = useChatPanel();
  const frame = useRef<HTMLDivElement>(null);
  const handle = useRef<HTMLDivElement>(null);
  const inner = useRef<HTMLDivElement>(null);
  const stopDrag = useRef<(() => void) | null>(null);

  useEffect(() => () => stopDrag.current?.(), []);
  // The composer stays mounted while the panel is closed, but inert: it can take the
  // focus asked for on opening only once the panel is open.
  useEffect(() => {
    if (open && composerFocus.pending) composerFocus.request();
  }, [open]);

  // The drag shows its width straight on the page once per frame, without re-rendering
  // the panel, and commits it to the panel's state (and storage) on release.
  const onMouseDown = (e: ReactMouseEvent) => {
    e.preventDefault();
    stopDrag.current?.();
    const el = frame.current;
    if (!el) return;
    const drag = startPanelDrag({
      startX: e.clientX,
      startWidth: width,
      // Plain widths on the two boxes: a custom property would be inherited by, and
      // restyle, everything in the panel on every frame.
      apply: (w) => {
        el.style.width = `${w}px`;
        if (inner.current) inner.current.style.width = `${w}px`;
        handle.current?.setAttribute("aria-valuenow", String(w));
      },
      commit: setChatPanelWidth,
    });
    const body = document.body.style;
    const previous = { userSelect: body.userSelect, cursor: body.cursor };
    body.userSelect = "none";
    body.cursor = "col-resize";
    el.classList.add("chat-panel-resizing");
    const move = (ev: MouseEvent) => drag.move(ev.clientX);
    const up = () => stopDrag.current?.();
    stopDrag.current = () => {
      stopDrag.current = null;
      document.removeEventListener("mousemove", move);
      document.removeEventListener("mouseup", up);
      body.userSelect = previous.userSelect;
      body.cursor = previous.cursor;
      el.classList.remove("chat-panel-resizing");
      drag.end();
    };
    document.addEventListener("mousemove", move);
    document.addEventListener("mouseup", up);
  };

  const onKeyDown = (e: KeyboardEvent) => {
    const step = e.shiftKey ? 50 : 10;
    if (e.key === "ArrowLeft") setChatPanelWidth(width + step);
    else if (e.key === "ArrowRight") setChatPanelWidth(width - step);
    else if (e.key === "Home") setChatPanelWidth(MIN_PANEL_WIDTH);
    else if (e.key === "End") setChatPanelWidth(MAX_PANEL_WIDTH);
    else return;
    e.preventDefault();
  };

  return (
    <div
      ref={frame}
      className={`chat-panel-frame ${open ? "chat-panel-open" : "chat-panel-closed"}`}
      style={{ width: open ? width : 0 }}
      data-testid="chat-panel-frame"
    >
      <div className="chat-panel-inner" ref={inner} style={{ width }} aria-hidden={!open} inert={!open}>
        <div
          ref={handle}
          className="chat-panel-resize"
          role="separator"
          aria-orientation="vertical"
          aria-valuenow={width}
          aria-valuemin={MIN_PANEL_WIDTH}
          aria-valuemax={MAX_PANEL_WIDTH}
          aria-label="Resize chat panel"
          tabIndex={0}
          onMouseDown={onMouseDown}
          onKeyDown={onKeyDown}
        />
        {children}
      </div>
    </div>
  );
}
