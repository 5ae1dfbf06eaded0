// @vitest-environment jsdom
// This editor's caret is published to the awareness as the binding's own
// conversion would write it; other clients' cursors are drawn, and only their
// changes redraw.
import { TextSelection } from "prosemirror-state";
import type { EditorView } from "prosemirror-view";
import { absolutePositionToRelativePosition, yCursorPluginKey, ySyncPluginKey } from "y-prosemirror";
import { Awareness } from "y-protocols/awareness";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import * as Y from "yjs";
import { writeDocToYDoc } from "../../document";
import { createEditorState } from "../createEditorState";
import { mountEditorView } from "../mountEditor";
import { doc, p, patchLayout, title } from "../testing/harness";
import { othersChanged } from "./remoteCursorPlugin";

let cleanup: (() => void) | null = null;
beforeEach(() => vi.useFakeTimers());
afterEach(async () => {
  await vi.advanceTimersByTimeAsync(50);
  cleanup?.();
  cleanup = null;
  vi.useRealTimers();
});

function open(): { view: EditorView; awareness: Awareness; ydoc: Y.Doc } {
  patchLayout();
  const ydoc = new Y.Doc();
  writeDocToYDoc(doc(title("T"), ...Array.from({ length: 12 }, (_, i) => p(`paragraph number ${i}`))), ydoc);
  const awareness = new Awareness(ydoc);
  const made = createEditorState({ ydoc, documentId: "d", canEdit: true, mayPopulate: true, openLink: () => {}, awareness });
  if (made.kind !== "ready") throw new Error("not ready");
  const mount = document.createElement("div");
  document.body.appendChild(mount);
  const session = mountEditorView({ mount, state: made.state, editable: true, documentId: "d", ydoc });
  // jsdom gives the editor no focus of its own; the caret is published only while it has it.
  session.view.hasFocus = () => true;
  cleanup = () => {
    session.destroy();
    awareness.destroy();
    mount.remove();
  };
  return { view: session.view, awareness, ydoc };
}

const binding = (view: EditorView) => ySyncPluginKey.getState(view.state).binding;

describe("remote cursors", () => {
  it.each([
    ["own state only", { added: [], updated: [1], removed: [] }, false],
    ["nothing", { added: [], updated: [], removed: [] }, false],
    ["another client added", { added: [2], updated: [1], removed: [] }, true],
    ["another client updated", { added: [], updated: [2], removed: [] }, true],
    ["another client removed", { added: [], updated: [], removed: [2] }, true],
  ])("an awareness change with %s concerns others: %s", (_name, change, expected) => {
    expect(othersChanged(change, 1)).toBe(expected);
  });

  it("publishes the caret as the binding's own conversion, on every move inside a line", () => {
    const { view, awareness } = open();
    let pos = 0;
    for (let i = 0; i < 8; i++) pos += view.state.doc.child(i).nodeSize;
    view.dispatch(view.state.tr.setSelection(TextSelection.create(view.state.doc, pos + 4)));
    for (const ch of "abc") {
      view.dispatch(view.state.tr.insertText(ch));
      const { head } = view.state.selection;
      const { type, mapping } = binding(view);
      const cursor = awareness.getLocalState()?.cursor as { anchor: Y.RelativePosition; head: Y.RelativePosition };
      const expected = Y.relativePositionToJSON(absolutePositionToRelativePosition(head, type, mapping));
      expect(Y.relativePositionToJSON(cursor.head)).toEqual(expected);
      expect(Y.relativePositionToJSON(cursor.anchor)).toEqual(expected);
    }
  });

  it("redraws for another client's cursor, never for this client's own", async () => {
    const { view, awareness, ydoc } = open();
    const metas: unknown[] = [];
    const dispatch = view.dispatch.bind(view);
    view.dispatch = (tr) => {
      if (tr.getMeta(yCursorPluginKey)) metas.push(tr.getMeta(yCursorPluginKey));
      dispatch(tr);
    };
    view.dispatch(view.state.tr.setSelection(TextSelection.create(view.state.doc, 30)));
    view.dispatch(view.state.tr.insertText("x"));
    await vi.advanceTimersByTimeAsync(50);
    expect(metas).toEqual([]);
    // A peer with its caret in the fifth block.
    const peer = 4242;
    const at = Y.relativePositionToJSON(absolutePositionToRelativePosition(60, binding(view).type, binding(view).mapping));
    awareness.states.set(peer, { user: { name: "Peer", color: "#30bced" }, cursor: { anchor: at, head: at } });
    awareness.meta.set(peer, { clock: 1, lastUpdated: Date.now() });
    awareness.emit("change", [{ added: [peer], updated: [], removed: [] }, "remote"]);
    await vi.advanceTimersByTimeAsync(50);
    expect(metas).toEqual([{ awarenessUpdated: true }]);
    expect(view.dom.querySelector(".remote-cursor")?.textContent).toContain("Peer");
    expect(ydoc.clientID).toBe(awareness.clientID);
  });

  it("drops a redraw still waiting when the editor closes", async () => {
    const { view, awareness } = open();
    const errors = vi.spyOn(console, "error").mockImplementation(() => {});
    awareness.states.set(4242, { user: { name: "Peer" }, cursor: null });
    awareness.emit("change", [{ added: [4242], updated: [], removed: [] }, "remote"]);
    cleanup!();
    cleanup = null;
    await expect(vi.advanceTimersByTimeAsync(50)).resolves.not.toThrow();
    expect(view.isDestroyed).toBe(true);
    expect(errors).not.toHaveBeenCalled();
    errors.mockRestore();
  });
});
