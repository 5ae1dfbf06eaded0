import "./chat.css";
import { type KeyboardEvent, type MouseEvent as ReactMouseEvent, type ReactNode, useEffect, useRef } from "react";
import { MAX_PANEL_WIDTH, MIN_PANEL_WIDTH } from "../chat-ui/panelWidth";
import { useChatPanel } from "./ChatPanelProvider";
import { composerFocus } from "./composerFocus";

/**
 * The panel's place at the right of the document. Closed, it moves off-screen but
 * stays mounted, so a conversation neither ends nor goes to the background.
 */
export function ChatPanelFrame({ children }: { children: ReactNode }) {
  const { isChatPanelExpanded: open, chatPanelWidth: width, setChatPanelWidth } = useChatPanel();
  const drag = useRef<{ x: number; width: number } | null>(null);
  const stopDrag = useRef<(() => void) | null>(null);

  useEffect(() => () => stopDrag.current?.(), []);
  // The composer stays mounted while the panel is closed, but inert: it can take the
  // focus asked for on opening only once the panel is open.
  useEffect(() => {
    if (open && composerFocus.pending) composerFocus.request();
  }, [open]);

  const onMouseDown = (e: ReactMouseEvent) => {
    e.preventDefault();
    drag.current = { x: e.clientX, width };
    const body = document.body.style;
    const previous = { userSelect: body.userSelect, cursor: body.cursor };
    body.userSelect = "none";
    body.cursor = "col-resize";
    const move = (ev: MouseEvent) => {
      if (drag.current) setChatPanelWidth(drag.current.width - (ev.clientX - drag.current.x));
    };
    const up = () => stopDrag.current?.();
    stopDrag.current = () => {
      drag.current = null;
      body.userSelect = previous.userSelect;
      body.cursor = previous.cursor;
      document.removeEventListener("mousemove", move);
      document.removeEventListener("mouseup", up);
      stopDrag.current = null;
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
    <div className={`chat-panel-frame ${open ? "chat-panel-open" : "chat-panel-closed"}`} style={{ width: open ? width : 0 }} data-testid="chat-panel-frame">
      <div className="chat-panel-inner" style={{ width }} aria-hidden={!open} inert={!open}>
        <div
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
