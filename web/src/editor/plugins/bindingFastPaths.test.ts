// @vitest-environment jsdom
import type { Node as PMNode } from "prosemirror-model";
import { TextSelection } from "prosemirror-state";
import { afterEach, describe, expect, it } from "vitest";
import {
  absolutePositionToRelativePosition,
  undoCommand,
  updateYFragment,
  ySyncPluginKey,
  yXmlFragmentToProseMirrorRootNode,
  yUndoPluginKey,
} from "y-prosemirror";
import * as Y from "yjs";
import { docSchema, getDocumentFragment } from "../../document";
import { code, doc, h, li, makeEditor, p, t, title, type, ul, type TestEditor } from "../testing/harness";
import { relativePosition } from "./bindingFastPaths";

const N = docSchema.nodes;
const editors: TestEditor[] = [];
afterEach(() => editors.splice(0).forEach((e) => e.destroy()));
function open(content: PMNode, ydoc?: Y.Doc) {
  const e = makeEditor(content, { ydoc });
  editors.push(e);
  return e;
}

const bold = (s: string) => docSchema.text(s, [docSchema.marks.strong.create()]);
// Leaves, empty blocks, nesting, marks and inline nodes: the walk's edge cases.
const varied = () =>
  doc(
    title("Varied"),
    p("one"),
    p(),
    h(2, "Head"),
    ul(li(p("a")), li(p("b"), ul(li(p("deep"))))),
    N.horizontalRule.create(),
    code("let x = 1;"),
    N.blockquote.create(null, [p("quoted")]),
    p(t("x"), bold("y"), N.hardBreak.create(), t("z")),
    p(),
    N.horizontalRule.create(),
    p("last"),
  );

const sharedDoc = (e: TestEditor) => yXmlFragmentToProseMirrorRootNode(getDocumentFragment(e.ydoc), docSchema);
const binding = (e: TestEditor) => ySyncPluginKey.getState(e.view.state).binding;

describe("shared-document positions", () => {
  it("equal the binding's own conversion at every position", () => {
    const e = open(varied());
    const { doc: d } = e.view.state;
    const fragment = getDocumentFragment(e.ydoc);
    const top = fragment.toArray() as Y.XmlElement[];
    const b = binding(e);
    for (let pos = 0; pos <= d.content.size; pos++) {
      const full = Y.relativePositionToJSON(absolutePositionToRelativePosition(pos, fragment, b.mapping));
      // Found by walking the blocks, and from the position resolved (as a selection holds it).
      for (const fast of [relativePosition(pos, b, d, top), relativePosition(pos, b, d, top, d.resolve(pos))]) {
        expect({ pos, ...Y.relativePositionToJSON(fast) }).toEqual({ pos, ...full });
      }
    }
  });
});

describe("syncing edits to the shared document", () => {
  it("keeps it equal to the editor through local edits, remote changes and direct writes", () => {
    const a = open(varied());
    const peerDoc = new Y.Doc();
    Y.applyUpdate(peerDoc, Y.encodeStateAsUpdate(a.ydoc));
    const b = open(doc(title("x")), peerDoc);
    const exchange = () => {
      Y.applyUpdate(b.ydoc, Y.encodeStateAsUpdate(a.ydoc, Y.encodeStateVector(b.ydoc)), "socket");
      Y.applyUpdate(a.ydoc, Y.encodeStateAsUpdate(b.ydoc, Y.encodeStateVector(a.ydoc)), "socket");
    };
    const { view } = a;
    const start = (i: number) => {
      let pos = 0;
      for (let k = 0; k < i; k++) pos += view.state.doc.child(k).nodeSize;
      return pos;
    };
    const steps: [string, () => void][] = [
      ["type in a middle block", () => view.dispatch(view.state.tr.insertText("Q", start(8) + 2))],
      ["type in the first and last blocks", () => view.dispatch(view.state.tr.insertText("F", 1).insertText("L", view.state.doc.content.size - 1))],
      ["bold across blocks", () => view.dispatch(view.state.tr.addMark(start(1), start(4), docSchema.marks.strong.create()))],
      ["split a block", () => view.dispatch(view.state.tr.split(start(1) + 2))],
      ["turn a paragraph into a heading", () => view.dispatch(view.state.tr.setBlockType(start(2) + 1, start(2) + 1, N.heading, { level: 3, publicId: "hx" }))],
      ["a collaborator types", () => b.view.dispatch(b.view.state.tr.insertText("R", 3))],
      [
        "a block object from before a collaborator's change comes back",
        () => {
          const old = view.state.doc.child(1);
          const at = start(1);
          b.view.dispatch(b.view.state.tr.insertText("S", at + 1));
          exchange();
          expect(view.state.doc.child(1).textContent).not.toBe(old.textContent);
          view.dispatch(view.state.tr.replaceWith(at, at + view.state.doc.child(1).nodeSize, old));
        },
      ],
      [
        "another writer changes the shared document directly",
        () => {
          const fragment = getDocumentFragment(a.ydoc);
          const changed = view.state.doc.replace(start(3) + 1, start(3) + 1, view.state.doc.slice(1, 3));
          a.ydoc.transact(() => updateYFragment(a.ydoc, fragment, changed, { mapping: new Map(), isOMark: new Map() }), "writer");
          view.dispatch(view.state.tr.insertText("T", start(3) + 1));
        },
      ],
      ["delete blocks", () => view.dispatch(view.state.tr.delete(start(2), start(5)))],
    ];
    for (const [name, step] of steps) {
      step();
      exchange();
      expect(sharedDoc(a).content.eq(view.state.doc.content), name).toBe(true);
      expect(b.view.state.doc.content.eq(view.state.doc.content), name).toBe(true);
    }
  });

  it("undo puts back what was typed in a long document", () => {
    const blocks = [title("T")];
    for (let i = 0; i < 40; i++) blocks.push(p(`para ${i}`));
    const { view } = open(doc(...blocks));
    let at = 0;
    for (let i = 0; i < 30; i++) at += view.state.doc.child(i).nodeSize;
    view.dispatch(view.state.tr.setSelection(TextSelection.create(view.state.doc, at + 3)));
    yUndoPluginKey.getState(view.state)!.undoManager.stopCapturing();
    const before = view.state.doc;
    type(view, "xyz");
    view.dispatch(view.state.tr.setSelection(TextSelection.create(view.state.doc, 2)));
    expect(undoCommand(view.state, view.dispatch)).toBe(true);
    expect(view.state.doc.eq(before)).toBe(true);
  });
});
