import type { Node as PMNode } from "prosemirror-model";
import { EditorState, type Transaction } from "prosemirror-state";
import { updateYFragment } from "y-prosemirror";
import type * as Y from "yjs";
import { getDocumentFragment } from "../document";
import { AGENT_YJS_ORIGIN } from "./meta";
import { treeCacheFor } from "./treeCache";

/**
 * Headless access to one document's shared document for a single agent
 * operation: edits go to a private editor state and reach the shared
 * document only through `syncToYDoc()`.
 */
export class DocumentAccessor {
  private cachedFragment: Y.XmlFragment | null = null;
  private initialDoc: PMNode | null = null;
  private privateState: EditorState | null = null;

  constructor(private readonly ydoc: Y.Doc) {}

  get yDoc(): Y.Doc {
    return this.ydoc;
  }

  get fragment(): Y.XmlFragment {
    if (!this.cachedFragment) this.cachedFragment = getDocumentFragment(this.ydoc);
    return this.cachedFragment;
  }

  get doc(): PMNode {
    if (this.privateState) return this.privateState.doc;
    if (!this.initialDoc) this.initialDoc = treeCacheFor(this.fragment).current();
    return this.initialDoc;
  }

  get state(): EditorState {
    if (!this.privateState) this.privateState = EditorState.create({ doc: this.doc });
    return this.privateState;
  }

  get tr(): Transaction {
    return this.state.tr;
  }

  apply(transaction: Transaction): void {
    this.privateState = this.state.apply(transaction);
  }

  /** Writes the current tree into the fragment in one transaction, rewriting only changed children. */
  syncToYDoc(): void {
    const doc = this.doc;
    const cache = treeCacheFor(this.fragment);
    cache.written(doc, () => this.ydoc.transact(() => updateYFragment(this.ydoc, this.fragment, doc, cache.meta), AGENT_YJS_ORIGIN));
  }
}
