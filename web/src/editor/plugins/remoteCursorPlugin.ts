// Other people's cursors and selections, drawn from the awareness states, and
// this editor's own caret published there. The binding's cursor plugin does the
// same, but on every view update it turns the selection into shared-document
// positions by walking all blocks before the caret, and it redraws the cursors
// (one full conversion per peer) after every awareness change, this client's
// own included: each key typed inside a line then cost a second view update.
// Here the caret is converted from its own block on, only changes to other
// clients' states redraw, and a redraw still waiting when the editor closes is
// dropped (the library's would dispatch to the closed view).
import { Plugin, type EditorState } from "prosemirror-state";
import type { EditorView } from "prosemirror-view";
import { relativePositionToAbsolutePosition, yCursorPlugin, yCursorPluginKey, ySyncPluginKey, type ProsemirrorBinding } from "y-prosemirror";
import type { Awareness } from "y-protocols/awareness";
import * as Y from "yjs";
import { relativeAnchorHead } from "./bindingFastPaths";

type CursorOptions = NonNullable<Parameters<typeof yCursorPlugin>[1]>;

interface AwarenessChange {
  added: number[];
  updated: number[];
  removed: number[];
}

/** True when an awareness change concerns some client other than `self`. */
export function othersChanged(change: AwarenessChange, self: number): boolean {
  const other = (ids: number[]) => ids.some((id) => id !== self);
  return other(change.added) || other(change.updated) || other(change.removed);
}

interface SyncState {
  binding: ProsemirrorBinding | null;
  type: Y.XmlFragment;
  doc: Y.Doc;
}

export function remoteCursorPlugin(awareness: Awareness, options: CursorOptions, field = "cursor"): Plugin {
  const base = yCursorPlugin(awareness, options, field);
  return new Plugin({
    ...base.spec,
    key: yCursorPluginKey,
    view(view: EditorView) {
      const sync = (state: EditorState) => ySyncPluginKey.getState(state) as SyncState | undefined;
      const ownCursor = (): { anchor: unknown; head: unknown } | null => (awareness.getLocalState() ?? {})[field] ?? null;
      // Changes arrive inside other dispatches and in bursts: one redraw a task later, never
      // after the view is gone (a document closed right after a peer moved).
      let redraw: ReturnType<typeof setTimeout> | null = null;
      const onChange = (change: AwarenessChange) => {
        if (redraw !== null || !othersChanged(change, awareness.clientID)) return;
        redraw = setTimeout(() => {
          redraw = null;
          if (!view.isDestroyed) view.dispatch(view.state.tr.setMeta(yCursorPluginKey, { awarenessUpdated: true }));
        }, 0);
      };
      const publish = () => {
        const ystate = sync(view.state);
        if (!ystate?.binding) return;
        const current = ownCursor();
        if (view.hasFocus()) {
          const { anchor, head } = relativeAnchorHead(ystate.binding, view.state);
          const same =
            current != null &&
            Y.compareRelativePositions(Y.createRelativePositionFromJSON(current.anchor), anchor) &&
            Y.compareRelativePositions(Y.createRelativePositionFromJSON(current.head), head);
          if (!same) awareness.setLocalStateField(field, { anchor, head });
        } else if (
          current != null &&
          relativePositionToAbsolutePosition(ystate.doc, ystate.type, Y.createRelativePositionFromJSON(current.anchor), ystate.binding.mapping) !== null
        ) {
          // The caret published belongs to this editor's document: it goes with the focus.
          awareness.setLocalStateField(field, null);
        }
      };
      awareness.on("change", onChange);
      view.dom.addEventListener("focusin", publish);
      view.dom.addEventListener("focusout", publish);
      return {
        update: publish,
        destroy() {
          if (redraw !== null) clearTimeout(redraw);
          view.dom.removeEventListener("focusin", publish);
          view.dom.removeEventListener("focusout", publish);
          awareness.off("change", onChange);
          awareness.setLocalStateField(field, null);
        },
      };
    },
  });
}
