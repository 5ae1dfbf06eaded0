import { useEffect, useState } from "react";
import type { EditorView } from "prosemirror-view";
import { activeBlockKind, applyBlockKind, canApplyBlockKind, type BlockKind } from "../../menus/blockCommands";
import { useViewState } from "./useViewState";

const BUTTONS: { kind: BlockKind; label: string; icon: string }[] = [
  { kind: "h1", label: "Heading 1", icon: "h1.svg" },
  { kind: "h2", label: "Heading 2", icon: "h2.svg" },
  { kind: "h3", label: "Heading 3", icon: "h3.svg" },
  { kind: "code", label: "Code Block", icon: "code.svg" },
  { kind: "blockquote", label: "Blockquote", icon: "blockquote.svg" },
  { kind: "ul", label: "Bullet List", icon: "ul.svg" },
  { kind: "ol", label: "Numbered List", icon: "ol.svg" },
  { kind: "hr", label: "Horizontal Rule", icon: "hr.svg" },
  { kind: "table", label: "Table", icon: "table.svg" },
];

/** The block type bar at the bottom of the window, centred on the editor column. */
export function NodeTypeMenu({ view, column }: { view: EditorView; column: HTMLElement | null }) {
  const state = useViewState(view);
  const [focused, setFocused] = useState(view.hasFocus());
  const [centre, setCentre] = useState<number | null>(null);

  useEffect(() => {
    const on = () => setFocused(true);
    const off = () => setTimeout(() => setFocused(view.hasFocus() || !!document.activeElement?.closest(".node-type-menu")), 0);
    view.dom.addEventListener("focus", on);
    view.dom.addEventListener("blur", off);
    return () => {
      view.dom.removeEventListener("focus", on);
      view.dom.removeEventListener("blur", off);
    };
  }, [view]);

  useEffect(() => {
    if (!column) return;
    const measure = () => {
      const r = column.getBoundingClientRect();
      setCentre(r.left + r.width / 2);
    };
    measure();
    const ro = typeof ResizeObserver !== "undefined" ? new ResizeObserver(measure) : null;
    ro?.observe(column);
    window.addEventListener("resize", measure);
    return () => {
      ro?.disconnect();
      window.removeEventListener("resize", measure);
    };
  }, [column]);

  if (!focused || !view.editable) return null;
  const active = activeBlockKind(state);
  return (
    <div className="node-type-menu" role="toolbar" aria-label="Block type" style={centre !== null ? { left: centre } : undefined}>
      {BUTTONS.map((b) => {
        const enabled = canApplyBlockKind(state, b.kind);
        return (
          <button
            key={b.kind}
            type="button"
            aria-label={b.label}
            title={b.label}
            disabled={!enabled}
            className={active === b.kind ? "active" : ""}
            onMouseDown={(e) => {
              e.preventDefault();
              if (!enabled) return;
              const tr = applyBlockKind(view.state, b.kind, { toggle: true });
              if (tr) view.dispatch(tr.scrollIntoView());
            }}
          >
            <img src={`/node-icons/${b.icon}`} alt="" width={18} height={18} />
          </button>
        );
      })}
    </div>
  );
}
