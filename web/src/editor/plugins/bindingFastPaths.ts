// The shared-document binding walks every top-level block on each keystroke:
// it turns the selection into shared-document positions three times (each a
// walk over the blocks before the cursor) and compares the whole block list to
// find the edited one. In a 10,000-block document that is most of a frame. This
// plugin keeps the binding's behaviour and gives it shortcuts:
// - positions start their walk at the cursor's block, found through the
//   editor's document and a cached list of the shared document's blocks;
// - an edit that keeps the number of blocks updates only the blocks that differ
//   from the last document known to equal the shared one.
import type { Node as PMNode, ResolvedPos } from "prosemirror-model";
import { Plugin, PluginKey, type EditorState } from "prosemirror-state";
import { absolutePositionToRelativePosition, updateYFragment, ySyncPluginKey, yUndoPlugin, yUndoPluginKey, type ProsemirrorBinding } from "y-prosemirror";
import * as Y from "yjs";

type Mapping = Map<unknown, PMNode | PMNode[]>;
// Not a type guard: the walk below keeps its node loosely typed.
const isText = (x: unknown): boolean => x instanceof Y.XmlText;
type YNode = Y.XmlElement | Y.XmlText | Y.XmlHook;

interface Internals {
  type: Y.XmlFragment;
  doc: Y.Doc;
  mapping: Mapping;
  mux: (f: () => void) => void;
  prosemirrorView: { state: EditorState } | null;
  beforeTransactionSelection: RelativeSelection | null;
  beforeAllTransactions: () => void;
  _prosemirrorChanged: (doc: PMNode) => void;
}

interface RelativeSelection {
  type: string;
  anchor: Y.RelativePosition;
  head: Y.RelativePosition;
}

/** The fragment's top-level children, rebuilt only after they change. */
class TopLevel {
  private children: YNode[] | null = null;
  constructor(private readonly fragment: Y.XmlFragment) {
    fragment.observe(() => {
      this.children = null;
    });
  }
  get(): YNode[] {
    // Inside a transaction that inserted or removed blocks the observer has not
    // run yet: the cache may be stale, so read the list afresh.
    const tr = (this.fragment.doc as unknown as { _transaction: Y.Transaction | null })._transaction;
    if (tr && tr.changed.has(this.fragment as never)) return this.fragment.toArray();
    return (this.children ??= this.fragment.toArray());
  }
}

const topLevels = new WeakMap<Y.XmlFragment, TopLevel>();
function topLevelOf(fragment: Y.XmlFragment): TopLevel {
  let top = topLevels.get(fragment);
  if (!top) topLevels.set(fragment, (top = new TopLevel(fragment)));
  return top;
}

/** True when `mapped` (what the binding maps a block to) stands for `node` in size and kind. */
function sameBlock(mapped: PMNode | PMNode[] | undefined, node: PMNode): boolean {
  return mapped === node || (!!mapped && !Array.isArray(mapped) && mapped.type === node.type && mapped.nodeSize === node.nodeSize);
}

/**
 * The same walk as the binding's own conversion, entered at a top-level child
 * `n` with `pos` counted from that child's start.
 */
function walkFrom(pos: number, type: Y.XmlFragment, mapping: Mapping, start: YNode): Y.RelativePosition {
  // Loosely typed: this mirrors the library's walk over shared-document internals.
  /* eslint-disable @typescript-eslint/no-explicit-any -- the library exports no types for these internals */
  let n: any = start;
  const root: any = type;
  while (n !== null && root !== n) {
    if (isText(n)) {
      if (n._length >= pos) return Y.createRelativePositionFromTypeIndex(n, pos, root.length === 0 ? -1 : 0);
      pos -= n._length;
      if (n._item !== null && n._item.next !== null) {
        n = n._item.next.content.type;
      } else {
        do {
          n = n._item === null ? null : n._item.parent;
          pos--;
        } while (n !== root && n !== null && n._item !== null && n._item.next === null);
        if (n !== null && n !== root) n = n._item === null ? null : n._item.next.content.type;
      }
    } else {
      const size = ((mapping.get(n) as PMNode | undefined) ?? { nodeSize: 0 }).nodeSize;
      if (n._first !== null && pos < size) {
        n = n._first.content.type;
        pos--;
      } else {
        if (pos === 1 && n._length === 0 && size > 1) {
          return new Y.RelativePosition(n._item === null ? null : n._item.id, n._item === null ? Y.findRootTypeKey(n) : null, null);
        }
        pos -= size;
        if (n._item !== null && n._item.next !== null) {
          n = n._item.next.content.type;
        } else {
          if (pos === 0) {
            n = n._item === null ? n : n._item.parent;
            return new Y.RelativePosition(n._item === null ? null : n._item.id, n._item === null ? Y.findRootTypeKey(n) : null, null);
          }
          do {
            n = n._item.parent;
            pos--;
          } while (n !== root && n._item.next === null);
          if (n !== root) n = n._item.next.content.type;
        }
      }
    }
    if (n === null) throw new Error("Unexpected shared-document structure");
    if (pos === 0 && n.constructor !== Y.XmlText && n !== root) {
      const parent = n._item.parent;
      return new Y.RelativePosition(
        parent._item === null ? null : Y.createID(parent._item.id.client, parent._item.id.clock),
        parent._item === null ? Y.findRootTypeKey(parent) : null,
        n._item.id,
      );
    }
  }
  return Y.createRelativePositionFromTypeIndex(root, root._length, root.length === 0 ? -1 : 0);
  /* eslint-enable @typescript-eslint/no-explicit-any */
}

/**
 * A document position as a shared-document position, as the binding computes
 * it, starting the walk one block before the position's block when `doc`'s
 * blocks are the ones the binding maps.
 */
export function relativePosition(pos: number, binding: ProsemirrorBinding, doc: PMNode, top: YNode[], $pos?: ResolvedPos): Y.RelativePosition {
  const { type, mapping } = binding as unknown as Internals;
  const count = doc.childCount;
  if (pos > 0 && pos <= doc.content.size && top.length === count && count > 2) {
    // The block holding the position (or starting at it), and where it starts;
    // a selection's resolved ends know both without a walk over the blocks.
    let index = 0;
    let offset = 0;
    if ($pos && $pos.doc === doc && $pos.pos === pos) {
      index = $pos.index(0);
      offset = $pos.depth > 0 ? $pos.before(1) : pos;
    } else {
      for (; index < count; index++) {
        const size = doc.child(index).nodeSize;
        if (offset + size > pos) break;
        offset += size;
      }
    }
    // Enter at the block before: the walk steps over it exactly as the full walk would.
    const start = index - 1;
    if (start >= 1 && sameBlock(mapping.get(top[start]), doc.child(start)) && (index === count || sameBlock(mapping.get(top[index]), doc.child(index)))) {
      return walkFrom(pos - (offset - doc.child(start).nodeSize), type, mapping, top[start]);
    }
  }
  return absolutePositionToRelativePosition(pos, type, mapping as never);
}

/** The selection's anchor and head as shared-document positions, by the fast conversion. */
export function relativeAnchorHead(binding: ProsemirrorBinding, state: EditorState): { anchor: Y.RelativePosition; head: Y.RelativePosition } {
  const { anchor, head } = relativeSelection(binding, state, topLevelOf((binding as unknown as Internals).type).get());
  return { anchor, head };
}

function relativeSelection(binding: ProsemirrorBinding, state: EditorState, top: YNode[]): RelativeSelection {
  const { anchor, head, $anchor, $head } = state.selection;
  const a = relativePosition(anchor, binding, state.doc, top, $anchor);
  return {
    type: (state.selection as unknown as { jsonID: string }).jsonID,
    anchor: a,
    head: head === anchor ? a : relativePosition(head, binding, state.doc, top, $head),
  };
}

/**
 * Brings the shared document in line with `doc`, touching only the blocks that
 * differ from `known` (a document whose content equals the shared one) when the
 * block count is unchanged; otherwise the binding's full comparison.
 */
function syncBlocks(binding: ProsemirrorBinding, doc: PMNode, known: PMNode | null, top: YNode[]): void {
  const b = binding as unknown as Internals;
  const count = doc.childCount;
  if (known && known.childCount === count && top.length === count) {
    let start = 0;
    while (start < count && known.child(start) === doc.child(start)) start++;
    let end = count;
    while (end > start && known.child(end - 1) === doc.child(end - 1)) end--;
    let sameKinds = true;
    for (let i = start; i < end && sameKinds; i++) {
      const y = top[i];
      sameKinds = y instanceof Y.XmlElement && y.nodeName === doc.child(i).type.name;
    }
    if (sameKinds) {
      b.mapping.set(b.type as never, doc);
      for (let i = start; i < end; i++) updateYFragment(b.doc, top[i] as Y.XmlElement, doc.child(i), binding);
      return;
    }
  }
  updateYFragment(b.doc, b.type, doc, binding);
}

const key = new PluginKey("bindingFastPaths");

/** Installs the shortcuts on the binding once the sync plugin's view exists. Place it after the sync plugin. */
export function bindingFastPathsPlugin(): Plugin {
  // The last editor document known to equal the shared document.
  let known: PMNode | null = null;
  // The document of the last transaction the binding made from a shared-document change.
  let fromShared: PMNode | null = null;
  return new Plugin({
    key,
    state: {
      init: () => null,
      apply(tr, value, _old, state) {
        const meta = tr.getMeta(ySyncPluginKey) as { isChangeOrigin?: boolean } | undefined;
        if (meta?.isChangeOrigin) fromShared = state.doc;
        return value;
      },
    },
    view(view) {
      const binding = ySyncPluginKey.getState(view.state)?.binding as ProsemirrorBinding | undefined;
      if (!binding) return {};
      const b = binding as unknown as Internals;
      const fragment = b.type;
      const top = topLevelOf(fragment);
      // The binding holds its lock while it writes the editor's changes (and
      // while it shows shared changes); a shared change arriving then is ignored.
      const busy = () => {
        let free = false;
        b.mux(() => {
          free = true;
        });
        return !free;
      };
      // A transaction the binding opened for its own sync.
      const ownSync = () => busy() && (b.doc as unknown as { _transaction: Y.Transaction | null })._transaction?.origin === ySyncPluginKey;

      b.doc.off("beforeAllTransactions", b.beforeAllTransactions);
      b.beforeAllTransactions = () => {
        // The binding overwrites this selection in its own sync before anything reads it.
        if (ownSync()) return;
        if (b.beforeTransactionSelection === null && b.prosemirrorView != null) {
          b.beforeTransactionSelection = relativeSelection(binding, b.prosemirrorView.state, top.get());
        }
      };
      b.doc.on("beforeAllTransactions", b.beforeAllTransactions);

      b._prosemirrorChanged = (doc: PMNode) => {
        const base = known;
        known = null;
        b.doc.transact(() => {
          syncBlocks(binding, doc, base, top.get());
          b.beforeTransactionSelection = relativeSelection(binding, b.prosemirrorView!.state, top.get());
        }, ySyncPluginKey);
        known = doc;
      };

      // Runs after the binding's own observer, which has by then put the change
      // into the editor (unless it was busy with a sync of its own).
      const onShared = (_events: unknown, tr: Y.Transaction) => {
        if (busy() && tr.origin === ySyncPluginKey) return;
        known = fromShared !== null && view.state.doc === fromShared ? fromShared : null;
        fromShared = null;
      };
      fragment.observeDeep(onShared);
      return {
        destroy() {
          fragment.unobserveDeep(onShared);
        },
      };
    },
  });
}

/**
 * The binding's undo plugin, with the selection it records before every
 * transaction computed by the fast conversion.
 */
export function fastUndoPlugin(options: Parameters<typeof yUndoPlugin>[0]): Plugin {
  const base = yUndoPlugin(options);
  const baseState = base.spec.state!;
  return new Plugin({
    ...base.spec,
    key: yUndoPluginKey,
    state: {
      init: baseState.init,
      apply(tr, value, oldState, state) {
        const binding = ySyncPluginKey.getState(state)?.binding as ProsemirrorBinding | undefined;
        if (!binding) return baseState.apply(tr, value, oldState, state);
        const { undoManager } = value as { undoManager: Y.UndoManager };
        return {
          undoManager,
          prevSel: relativeSelection(binding, oldState, topLevelOf((binding as unknown as Internals).type).get()),
          hasUndoOps: undoManager.undoStack.length > 0,
          hasRedoOps: undoManager.redoStack.length > 0,
        };
      },
    },
  });
}
