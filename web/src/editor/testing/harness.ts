// Test helpers: an editor bound to a shared document in jsdom, documents from a
// compact notation with a "|" cursor marker, and typing that goes through the
// same text-input hooks as the keyboard.
import type { Node as PMNode } from "prosemirror-model";
import { TextSelection } from "prosemirror-state";
import type { EditorView } from "prosemirror-view";
import * as Y from "yjs";
import { docSchema, writeDocToYDoc } from "../../document";
import { createEditorState } from "../createEditorState";
import { menuPlugins } from "../menus/menuPlugins";
import { mountEditorView } from "../mountEditor";
import type { AgentEditSource } from "../plugins/remoteChange";
import type { GroupLimits } from "../grouping/regroup";

/**
 * Wrapper sizes for the editors made here. TESSEL_BLOCK_GROUP_SIZE=2 runs the
 * behaviour tests with a wrapper boundary every few blocks, so short test
 * documents cross wrappers as long ones do.
 */
function testGroupLimits(): GroupLimits | undefined {
  const size = Number(globalThis.process?.env?.TESSEL_BLOCK_GROUP_SIZE);
  return size > 0 ? { size, max: 2 * size, min: Math.max(1, Math.floor(size / 2)) } : undefined;
}

export function patchLayout(): void {
  const zero = () => ({ x: 0, y: 0, top: 0, left: 0, right: 0, bottom: 0, width: 0, height: 0, toJSON() {} });
  const R = globalThis.Range?.prototype as unknown as Record<string, unknown> | undefined;
  if (R && !R.__patched) {
    R.getClientRects = () => [];
    R.getBoundingClientRect = zero;
    R.__patched = true;
  }
  const E = globalThis.Element?.prototype as unknown as Record<string, unknown> | undefined;
  if (E && !E.__patchedScroll) {
    E.scrollIntoView = () => {};
    E.__patchedScroll = true;
  }
  if (!document.elementFromPoint) (document as unknown as Record<string, unknown>).elementFromPoint = () => null;
}

const N = docSchema.nodes;
export const t = (s: string) => docSchema.text(s);
export const p = (...c: (PMNode | string)[]) =>
  N.paragraph.create(
    null,
    c.map((x) => (typeof x === "string" ? t(x) : x)).filter((x) => x.type !== N.text || x.text),
  );
export const h = (level: number, text: string, id?: string) =>
  N.heading.create({ level, publicId: id ?? `h${level}${text.replace(/\W/g, "")}` }, text ? t(text) : null);
export const title = (text = "Title") => N.title.create(null, text ? t(text) : null);
export const li = (...c: PMNode[]) => N.listItem.create(null, c);
export const ul = (...items: PMNode[]) => N.bulletList.create(null, items);
export const ol = (...items: PMNode[]) => N.orderedList.create(null, items);
export const code = (text: string) => N.codeBlock.create(null, text ? t(text) : null);
export const doc = (...blocks: PMNode[]) => N.doc.create(null, blocks);

export interface TestEditor {
  view: EditorView;
  ydoc: Y.Doc;
  destroy(): void;
}

export function makeEditor(
  content: PMNode,
  opts: {
    ydoc?: Y.Doc;
    agentSource?: () => AgentEditSource | null;
    canEdit?: boolean;
    documentId?: string;
    userId?: string;
    /** Wrapper sizes for the top-level blocks; false draws them flat. */
    blockGroups?: GroupLimits | false;
  } = {},
): TestEditor {
  patchLayout();
  const ydoc = opts.ydoc ?? new Y.Doc();
  if (ydoc.getXmlFragment("prosemirror").length === 0) writeDocToYDoc(content, ydoc);
  const documentId = opts.documentId ?? "doc-1";
  const result = createEditorState({
    ydoc,
    documentId,
    canEdit: opts.canEdit ?? true,
    mayPopulate: true,
    openLink: () => {},
    currentUserPublicId: () => opts.userId ?? null,
    extraPlugins: { afterSlash: (opts.canEdit ?? true) ? menuPlugins() : [] },
  });
  if (result.kind !== "ready") throw new Error("editor not ready");
  const mount = document.createElement("div");
  document.body.appendChild(mount);
  const session = mountEditorView({
    mount,
    state: result.state,
    editable: opts.canEdit ?? true,
    documentId,
    ydoc,
    agentSource: opts.agentSource,
    blockGroups: opts.blockGroups ?? testGroupLimits(),
  });
  return {
    view: session.view,
    ydoc,
    destroy() {
      session.destroy();
      mount.remove();
    },
  };
}

/** Puts the cursor at the "|" marker of the text of the first block containing it, removing the marker. */
export function placeCursor(view: EditorView): void {
  let at = -1;
  view.state.doc.descendants((n, pos) => {
    if (at >= 0) return false;
    if (n.isText && n.text!.includes("|")) {
      at = pos + n.text!.indexOf("|");
      return false;
    }
    return true;
  });
  if (at < 0) throw new Error("no cursor marker");
  const tr = view.state.tr.delete(at, at + 1);
  view.dispatch(tr.setSelection(TextSelection.create(tr.doc, at)));
}

/** Types text one character at a time through the view's text-input hooks. */
export function type(view: EditorView, text: string): void {
  for (const ch of text) {
    const { from, to } = view.state.selection;
    const handled = view.someProp("handleTextInput", (f) => f(view, from, to, ch, () => view.state.tr.insertText(ch, from, to)));
    if (!handled) view.dispatch(view.state.tr.insertText(ch, from, to));
  }
}

/** Sends a key through the view's key handlers (keymaps); true when one handled it. */
export function press(view: EditorView, key: string, mods: { shift?: boolean; ctrl?: boolean; alt?: boolean } = {}): boolean {
  const event = new KeyboardEvent("keydown", { key, shiftKey: !!mods.shift, ctrlKey: !!mods.ctrl, altKey: !!mods.alt, bubbles: true, cancelable: true });
  return !!view.someProp("handleKeyDown", (f) => f(view, event));
}

/** The document as compact text: block types and their text. */
export function outline(node: PMNode): string {
  const parts: string[] = [];
  node.forEach((child) => {
    if (child.isTextblock) {
      const attrs = child.type === N.heading ? String(child.attrs.level) : "";
      parts.push(`${child.type.name}${attrs}(${child.textContent})`);
    } else if (child.isLeaf) parts.push(child.type.name);
    else parts.push(`${child.type.name}[${outline(child)}]`);
  });
  return parts.join(" ");
}
