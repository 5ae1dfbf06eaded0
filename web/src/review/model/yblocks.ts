// Top-level blocks written straight into the shared document, in the form the
// editor binding itself writes, so that a review decision touches only the
// blocks it concerns instead of comparing the whole document.
import * as sha256 from "lib0/hash/sha256";
import * as buf from "lib0/buffer";
import type { Mark, Node as PMNode } from "prosemirror-model";
import { initProseMirrorDoc } from "y-prosemirror";
import * as Y from "yjs";
import { docSchema } from "../../document";

// The binding keys a mark that may overlap itself by a short hash of the
// mark's JSON; without the same key it would read such a mark back twice.
function hashOfJSON(json: unknown): string {
  const digest = sha256.digest(buf.encodeAny(json));
  for (let i = 6; i < digest.length; i++) digest[i % 6] ^= digest[i];
  return buf.toBase64(digest.slice(0, 6));
}

function marksToAttributes(marks: readonly Mark[]): Record<string, unknown> {
  const attrs: Record<string, unknown> = {};
  for (const mark of marks) {
    if (mark.type.name === "ychange") continue;
    const overlapping = !mark.type.excludes(mark.type);
    attrs[overlapping ? `${mark.type.name}--${hashOfJSON(mark.toJSON())}` : mark.type.name] = mark.attrs;
  }
  return attrs;
}

/** A shared-document element holding `node`, not yet placed in a document. */
export function blockToYElement(node: PMNode): Y.XmlElement {
  const el = new Y.XmlElement(node.type.name);
  for (const [key, value] of Object.entries(node.attrs)) {
    if (value !== null && key !== "ychange") el.setAttribute(key, value as string);
  }
  const children: (Y.XmlElement | Y.XmlText)[] = [];
  let run: PMNode[] = [];
  const flush = () => {
    if (run.length === 0) return;
    const text = new Y.XmlText();
    text.applyDelta(run.map((t) => ({ insert: t.text, attributes: marksToAttributes(t.marks) })));
    children.push(text);
    run = [];
  };
  node.forEach((child) => {
    if (child.isText) run.push(child);
    else {
      flush();
      children.push(blockToYElement(child));
    }
  });
  flush();
  el.insert(0, children);
  return el;
}

/**
 * The editor nodes of placed elements, as the binding reads them; null when
 * one of them is not an element or the schema cannot hold it.
 */
export function yElementsToBlocks(elements: readonly unknown[]): PMNode[] | null {
  if (!elements.every((e) => e instanceof Y.XmlElement)) return null;
  const { doc } = initProseMirrorDoc({ toArray: () => elements } as unknown as Y.XmlFragment, docSchema);
  if (doc.childCount !== elements.length) return null;
  const out: PMNode[] = [];
  doc.forEach((n) => out.push(n));
  return out;
}

/** The live top-level elements of `fragment` from index `from` up to `to`. */
export function topLevelSlice(fragment: Y.XmlFragment, from: number, to: number): Y.XmlElement[] | null {
  const out: Y.XmlElement[] = [];
  let index = 0;
  for (let item = fragment._start; item !== null && index < to; item = item.right) {
    if (item.deleted || !item.countable) continue;
    if (index >= from) {
      const content = item.content as Y.ContentType;
      if (!(content.type instanceof Y.XmlElement)) return null;
      out.push(content.type);
    }
    index += item.length;
  }
  return out.length === to - from ? out : null;
}
