// Loaded into the real web view by web/bench/editorWebkit.mjs: mounts the
// editor on a generated document and times edits to the next paint.
import { Selection } from "prosemirror-state";
import type { EditorView } from "prosemirror-view";
import * as Y from "yjs";
import { docSchema, writeDocToYDoc } from "../../document";
import { createEditorState } from "../createEditorState";
import { menuPlugins } from "../menus/menuPlugins";
import { mountEditorView } from "../mountEditor";

const N = docSchema.nodes;
const text = (t: string, ...marks: string[]) =>
  docSchema.text(
    t,
    marks.map((m) => docSchema.marks[m].create()),
  );

function block(i: number) {
  switch (i % 6) {
    case 0:
      return N.heading.create({ level: 1 + (i % 3), publicId: `h${i}` }, text(`Section ${i}`));
    case 1:
      return N.paragraph.create(null, [text(`Paragraph ${i} has `), text("bold", "strong"), text(" and "), text("italic", "em"), text(" words.")]);
    case 2:
      return N.bulletList.create(null, [N.listItem.create(null, N.paragraph.create(null, text(`item ${i}`)))]);
    case 3:
      return N.codeBlock.create(null, text(`const value${i} = compute(${i}); // note`));
    default:
      return N.paragraph.create(null, text(`Plain paragraph number ${i}, a little longer to look like prose in a document.`));
  }
}

export function bigDoc(blocks: number) {
  const content = [N.title.create(null, text("Benchmark"))];
  for (let i = 0; i < blocks; i++) content.push(block(i));
  return N.doc.create(null, content);
}

/** A fresh editor column for a benchmark, with the page's own content and earlier hosts hidden. */
export function benchHost(): HTMLElement {
  document.querySelectorAll("#root, .bench-host").forEach((e) => ((e as HTMLElement).style.display = "none"));
  const host = document.createElement("div");
  host.className = "bench-host editor-column-inner";
  document.body.appendChild(host);
  return host;
}

const painted = () => new Promise<number>((r) => requestAnimationFrame(() => setTimeout(() => r(performance.now()), 0)));

let current: { view: EditorView; ydoc: Y.Doc; destroy(): void } | null = null;

async function open(blocks: number): Promise<number> {
  current?.destroy();
  const host = benchHost();
  const ydoc = new Y.Doc();
  writeDocToYDoc(bigDoc(blocks), ydoc);
  const t0 = performance.now();
  const result = createEditorState({
    ydoc,
    documentId: "bench",
    canEdit: true,
    mayPopulate: true,
    openLink: () => {},
    extraPlugins: { afterSlash: menuPlugins() },
  });
  if (result.kind !== "ready") throw new Error("not ready");
  const session = mountEditorView({ mount: host, state: result.state, editable: true, documentId: "bench", ydoc });
  session.view.focus();
  const t1 = await painted();
  current = { view: session.view, ydoc, destroy: () => (session.destroy(), host.remove()) };
  return t1 - t0;
}

function positionAt(where: "top" | "middle" | "end"): number {
  const doc = current!.view.state.doc;
  const index = where === "top" ? 1 : where === "middle" ? Math.floor(doc.childCount / 2) : doc.childCount - 1;
  let pos = 0;
  for (let i = 0; i < index; i++) pos += doc.child(i).nodeSize;
  return pos + 2;
}

const jsTimes: number[] = [];

async function keystrokes(where: "top" | "middle" | "end", count: number): Promise<number[]> {
  const view = current!.view;
  const times: number[] = [];
  jsTimes.length = 0;
  let pos = positionAt(where);
  for (let i = 0; i < count; i++) {
    const t0 = performance.now();
    const ch = "abcdefghij"[i % 10];
    const handled = view.someProp("handleTextInput", (f) => f(view, pos, pos, ch, () => view.state.tr.insertText(ch, pos, pos)));
    if (!handled) view.dispatch(view.state.tr.insertText(ch, pos, pos));
    pos++;
    jsTimes.push(performance.now() - t0);
    times.push((await painted()) - t0);
  }
  return times;
}

async function paste(html: string): Promise<number> {
  const view = current!.view;
  const end = view.state.doc.content.size - 1;
  view.dispatch(view.state.tr.setSelection(Selection.near(view.state.doc.resolve(end))));
  const t0 = performance.now();
  view.pasteHTML(html);
  return (await painted()) - t0;
}

async function remoteKeystrokes(count: number): Promise<number[]> {
  const { ydoc } = current!;
  const peer = new Y.Doc();
  Y.applyUpdate(peer, Y.encodeStateAsUpdate(ydoc));
  const fragment = peer.getXmlFragment("prosemirror");
  const para = fragment.get(Math.floor(fragment.length / 2)) as Y.XmlElement;
  const times: number[] = [];
  for (let i = 0; i < count; i++) {
    const before = Y.encodeStateVector(ydoc);
    const textNode = para.toArray().find((c) => c instanceof Y.XmlText) as Y.XmlText | undefined;
    if (textNode) textNode.insert(0, "r");
    const update = Y.encodeStateAsUpdate(peer, before);
    const t0 = performance.now();
    Y.applyUpdate(ydoc, update, "socket");
    times.push((await painted()) - t0);
  }
  return times;
}

declare global {
  interface Window {
    __editorBench: unknown;
  }
}
window.__editorBench = { open, keystrokes, jsTimes: () => jsTimes.slice(), paste, remoteKeystrokes, close: () => current?.destroy() };
