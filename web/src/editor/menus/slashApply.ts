import { TextSelection } from "prosemirror-state";
import type { EditorView } from "prosemirror-view";
import { docSchema } from "../../document";
import { applyBlockKind, todayText, type BlockKind } from "./blockCommands";
import { slashMenuKey } from "./menuPlugins";

/** Applies a slash menu item at the menu's position and closes the menu. */
export function applySlashItem(view: EditorView, id: string | null): void {
  const s = slashMenuKey.getState(view.state);
  const tr = view.state.tr.setMeta(slashMenuKey, { popupState: "inactive", pos: 0, scopes: [] });
  if (s?.popupState === "active") tr.setSelection(TextSelection.create(tr.doc, Math.min(s.pos, tr.doc.content.size)));
  view.dispatch(tr);
  if (id === null) return;
  const state = view.state;
  const N = docSchema.nodes;
  switch (id) {
    case "insert-slash":
      view.dispatch(state.tr.insertText("/"));
      break;
    case "insert-slash-space":
      view.dispatch(state.tr.insertText("/ "));
      break;
    case "date":
      view.dispatch(state.tr.insertText(todayText()));
      break;
    case "checkbox": {
      const $c = state.selection.$from;
      if ($c.node(-1)?.type === N.listItem && $c.node(-1).firstChild?.type !== N.checkbox) {
        view.dispatch(state.tr.insert($c.before(), N.checkbox.create()));
      }
      break;
    }
    case "ul-checkbox-list": {
      const wrapped = applyBlockKind(state, "ul");
      if (!wrapped) break;
      const $p = wrapped.selection.$from;
      wrapped.insert($p.before(), N.checkbox.create());
      view.dispatch(wrapped);
      break;
    }
    default: {
      const tr2 = applyBlockKind(state, id as BlockKind);
      if (tr2) view.dispatch(tr2);
    }
  }
  requestAnimationFrame(() => view.focus());
}
