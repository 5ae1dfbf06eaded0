// Runs operations against a fixture in either mode. View mode needs a DOM
// (use the jsdom environment in the test file).
import type { Node as PMNode } from "prosemirror-model";
import { EditorState, type Transaction } from "prosemirror-state";
import { EditorView } from "prosemirror-view";
import * as Y from "yjs";
import { readDocFromYDoc, writeDocToYDoc } from "../../document";
import { DocumentAccessor } from "../DocumentAccessor";
import type { DocumentSessionInfo, OperationContext } from "../ops/context";

export const session: DocumentSessionInfo = {
  documentPublicId: "doc123456789a",
  documentTitle: "Plan",
  documentEmojiIcon: "📄",
  userPublicID: "user-1",
};

export interface Harness {
  mode: "view" | "headless";
  ctx(): OperationContext;
  doc(): PMNode;
  ydoc: Y.Doc;
  /** Transactions dispatched to the view (view mode). */
  dispatched: Transaction[];
}

export function viewHarness(doc: PMNode): Harness {
  const ydoc = new Y.Doc();
  const dispatched: Transaction[] = [];
  const view: EditorView = new EditorView(document.createElement("div"), {
    state: EditorState.create({ doc }),
    dispatchTransaction(tr) {
      dispatched.push(tr);
      view.updateState(view.state.apply(tr));
    },
  });
  return {
    mode: "view",
    ydoc,
    dispatched,
    ctx: () => ({ target: { mode: "view", view, ydoc }, session }),
    doc: () => view.state.doc,
  };
}

export function headlessHarness(doc: PMNode): Harness {
  const ydoc = new Y.Doc();
  writeDocToYDoc(doc, ydoc);
  return {
    mode: "headless",
    ydoc,
    dispatched: [],
    // A fresh accessor per operation, as the background executor does.
    ctx: () => ({ target: { mode: "headless", accessor: new DocumentAccessor(ydoc) }, session }),
    doc: () => readDocFromYDoc(ydoc),
  };
}

export const harnesses = { view: viewHarness, headless: headlessHarness };

/** JSON of a tree without the random heading ids, for comparisons across conversions. */
export function plainJSON(node: PMNode): unknown {
  return JSON.parse(JSON.stringify(node.toJSON(), (k, v) => (k === "publicId" ? undefined : v)));
}
