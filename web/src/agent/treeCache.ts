import { Fragment, type Node as PMNode } from "prosemirror-model";
import { initProseMirrorDoc } from "y-prosemirror";
import * as Y from "yjs";
import { docSchema } from "../document";

type BindingMeta = ReturnType<typeof initProseMirrorDoc>["meta"];

/**
 * The editor tree of one shared document's fragment, kept between agent
 * operations. Converting a long document from the CRDT on every tool call
 * costs far more than the edit itself, so top-level children are converted
 * once and only those touched by later changes (remote or local) are
 * converted again. The binding metadata is shared with `updateYFragment`,
 * whose identity check then skips every unchanged child when writing back.
 */
class TreeCache {
  readonly meta: BindingMeta = { mapping: new Map(), isOMark: new Map() };
  private readonly children = new Map<Y.XmlElement, PMNode>();
  private doc: PMNode | null = null;
  private writing = false;

  constructor(private readonly fragment: Y.XmlFragment) {
    fragment.observeDeep((events) => {
      if (this.writing) return;
      this.doc = null;
      for (const event of events) {
        const top = topLevelChild(fragment, event.target);
        if (top) this.children.delete(top);
      }
    });
  }

  current(): PMNode {
    if (this.doc) return this.doc;
    const nodes: PMNode[] = [];
    for (const child of this.fragment.toArray()) {
      if (!(child instanceof Y.XmlElement)) continue;
      let node = this.children.get(child);
      if (!node) {
        const converted = initProseMirrorDoc({ toArray: () => [child] } as unknown as Y.XmlFragment, docSchema);
        converted.meta.mapping.forEach((value, key) => this.meta.mapping.set(key, value));
        node = converted.doc.firstChild ?? undefined;
        if (!node) continue; // the binding drops elements the schema cannot hold
        this.children.set(child, node);
      }
      this.meta.mapping.set(child, node);
      nodes.push(node);
    }
    this.doc = docSchema.topNodeType.create(null, Fragment.fromArray(nodes));
    return this.doc;
  }

  /** Runs a write of `doc` into the fragment and keeps it as the current tree. */
  written(doc: PMNode, write: () => void): void {
    this.writing = true;
    try {
      write();
    } finally {
      this.writing = false;
    }
    this.children.clear();
    this.fragment.toArray().forEach((child) => {
      const node = this.meta.mapping.get(child);
      if (child instanceof Y.XmlElement && node && !Array.isArray(node)) this.children.set(child, node as PMNode);
    });
    // Only the top-level entries matter for skipping unchanged blocks; inside
    // a changed block the binding compares by content. Dropping the rest keeps
    // the mapping from collecting every element ever deleted.
    this.meta.mapping.clear();
    this.children.forEach((node, child) => this.meta.mapping.set(child, node));
    this.doc = doc;
  }
}

function topLevelChild(fragment: Y.XmlFragment, target: Y.AbstractType<unknown>): Y.XmlElement | null {
  let t: Y.AbstractType<unknown> | null = target;
  while (t && t.parent && t.parent !== fragment) t = t.parent as Y.AbstractType<unknown>;
  return t && t !== fragment && t instanceof Y.XmlElement ? t : null;
}

const caches = new WeakMap<Y.XmlFragment, TreeCache>();

export function treeCacheFor(fragment: Y.XmlFragment): TreeCache {
  let cache = caches.get(fragment);
  if (!cache) {
    cache = new TreeCache(fragment);
    caches.set(fragment, cache);
  }
  return cache;
}
