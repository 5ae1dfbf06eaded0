// Shows the agent's pending changes in the editor while review mode is on:
// the blocks it wrote are tinted, the blocks it removed are shown struck
// through beside them (as widgets, never as document content), and each
// change carries its own accept and reject buttons. The decorations are
// rebuilt only when a record changes; every other transaction (typing,
// collaborators' edits) just maps them, which keeps a keystroke cheap with
// hundreds of changes pending.
import { Node as PMNode } from "prosemirror-model";
import { Plugin, PluginKey, type EditorState, type Transaction } from "prosemirror-state";
import { ReplaceStep } from "prosemirror-transform";
import { Decoration, DecorationSet, type EditorView } from "prosemirror-view";
import { ySyncPluginKey } from "y-prosemirror";
import type * as Y from "yjs";
import { docSchema, getDocumentFragment } from "../../document";
import { readOnlySerializer } from "../../images/imageDom";
import { type AgentChange, changesMap, pendingChanges, resolveRange, topLevelIndex } from "./changes";
import { acceptChanges, rejectChanges } from "./decide";
import { onReviewModeChange, readReviewMode } from "./mode";
import { watchReview } from "./upkeep";

interface ReviewState {
  on: boolean;
  decorations: DecorationSet;
}

const REFRESH = "tessel-review-refresh";
export const reviewKey = new PluginKey<ReviewState>("tessel-review");

/** Top-level start positions of `doc`, with its end size last. */
function blockOffsets(doc: PMNode): number[] {
  const offsets: number[] = [];
  let pos = 0;
  doc.forEach((child) => {
    offsets.push(pos);
    pos += child.nodeSize;
  });
  offsets.push(pos);
  return offsets;
}

/**
 * The marks of the pending changes. Every decoration sits inside a top-level
 * block where it can: decorations between top-level blocks would be consulted
 * for each of the document's blocks on every update, which costs a keystroke
 * dearly in a long document with many changes pending.
 */
export function buildReviewDecorations(
  doc: PMNode,
  ydoc: Y.Doc,
  controls: (change: AgentChange) => HTMLElement,
  onLink: PreviewLinkHandler = () => {},
): DecorationSet {
  const pending = pendingChanges(ydoc);
  if (pending.length === 0) return DecorationSet.empty;
  return DecorationSet.create(doc, changeDecorations(doc, ydoc, pending, controls, onLink));
}

/**
 * `set` with the marks of the records `ids` drawn afresh (removed, and drawn
 * again where the record is still pending), the rest kept. Building the whole
 * set costs a pass over every block for each mark; a decision touches a few.
 */
function updateReviewDecorations(
  set: DecorationSet,
  doc: PMNode,
  ydoc: Y.Doc,
  ids: ReadonlySet<string>,
  controls: (change: AgentChange) => HTMLElement,
  onLink: PreviewLinkHandler = () => {},
): DecorationSet {
  if (ids.size === 0) return set;
  const map = changesMap(ydoc);
  const pending: AgentChange[] = [];
  for (const id of ids) {
    const change = map.get(id);
    if (change?.status === "pending") pending.push(change);
  }
  const kept = set.remove(set.find(undefined, undefined, (spec) => ids.has((spec as { change?: string }).change ?? "")));
  return kept.add(doc, changeDecorations(doc, ydoc, pending, controls, onLink));
}

function changeDecorations(
  doc: PMNode,
  ydoc: Y.Doc,
  changes: AgentChange[],
  controls: (change: AgentChange) => HTMLElement,
  onLink: PreviewLinkHandler,
): Decoration[] {
  if (changes.length === 0) return [];
  const offsets = blockOffsets(doc);
  // One pass over the blocks pays off once there are more than a few anchors to find.
  const index = changes.length > 4 ? topLevelIndex(getDocumentFragment(ydoc)) : undefined;
  const decorations: Decoration[] = [];
  for (const change of changes) {
    const range = resolveRange(ydoc, change, index);
    if (!range || range.to > doc.childCount) continue;
    const to = change.after.length === 0 ? range.from : range.to;
    for (let i = range.from; i < to; i++) {
      if (offsets[i + 1] - offsets[i] > 2) {
        decorations.push(
          Decoration.inline(offsets[i] + 1, offsets[i + 1] - 1, { "class": "review-inserted", "data-review-change": change.id }, { change: change.id }),
        );
      }
    }
    // The change's controls (and what it removed) go just before its blocks:
    // at the end of the block above, or at the start of the first block.
    const widget = () => {
      const box = controls(change);
      if (change.before.length > 0) box.appendChild(removedBlocks(change, onLink));
      return box;
    };
    const spec = { key: `${change.id}:review`, change: change.id, ignoreSelection: true, stopEvent: () => true };
    const above = range.from > 0 ? doc.child(range.from - 1) : null;
    const first = range.from < doc.childCount ? doc.child(range.from) : null;
    if (above && !above.isLeaf) decorations.push(Decoration.widget(offsets[range.from] - 1, widget, { ...spec, side: 1 }));
    else if (first && !first.isLeaf) decorations.push(Decoration.widget(offsets[range.from] + 1, widget, { ...spec, side: -1 }));
    else decorations.push(Decoration.widget(offsets[range.from], widget, { ...spec, side: -1 }));
  }
  return decorations;
}

/** The changes with a mark in or right beside a range the transaction changed (in its new document). */
function marksBeside(set: DecorationSet, tr: Transaction): Set<string> {
  const ids = new Set<string>();
  if (set === DecorationSet.empty) return ids;
  const size = tr.doc.content.size;
  tr.mapping.maps.forEach((map, i) => {
    const rest = tr.mapping.slice(i + 1);
    map.forEach((_oldStart, _oldEnd, newStart, newEnd) => {
      const from = Math.max(0, rest.map(newStart, -1) - 1);
      const to = Math.min(size, rest.map(newEnd, 1) + 1);
      for (const d of set.find(from, to)) {
        const id = (d.spec as { change?: string }).change;
        if (id) ids.add(id);
      }
    });
  });
  return ids;
}

// The preview draws blocks nobody reviewed as they were written; their images
// wait for a click like the agent's (see images/policy.ts).
const previewSerializer = readOnlySerializer(docSchema, { writer: "agent" });

/** What a press on a link in the preview does (the editor's link guard); the window never follows it. */
type PreviewLinkHandler = (href: string) => void;

function removedBlocks(change: AgentChange, onLink: PreviewLinkHandler): HTMLElement {
  const box = document.createElement("div");
  box.className = "review-removed";
  box.contentEditable = "false";
  box.setAttribute("aria-label", "Removed by the agent");
  // The widget stops the editor's own event handling, so links here need their guard.
  box.addEventListener("click", (event) => {
    const anchor = (event.target as Element | null)?.closest?.("a");
    if (!anchor) return;
    event.preventDefault();
    const href = anchor.getAttribute("href");
    if (href) onLink(href);
  });
  const serializer = previewSerializer;
  for (const json of change.before) {
    try {
      box.appendChild(serializer.serializeNode(PMNode.fromJSON(docSchema, json)));
    } catch {
      // A block this version cannot read is left out of the preview only.
    }
  }
  return box;
}

function button(label: string, className: string, onClick: () => void): HTMLButtonElement {
  const b = document.createElement("button");
  b.type = "button";
  b.textContent = label;
  b.className = className;
  b.addEventListener("mousedown", (e) => e.preventDefault());
  b.addEventListener("click", (e) => {
    e.preventDefault();
    onClick();
  });
  return b;
}

/** Accept and reject for one change; a refused reject asks before overwriting. */
export function changeControls(ydoc: Y.Doc, change: AgentChange): HTMLElement {
  const box = document.createElement("div");
  box.className = "review-change";
  box.contentEditable = "false";
  box.dataset.reviewChange = change.id;
  const bar = box.appendChild(document.createElement("div"));
  bar.className = "review-controls";
  const normal = () => {
    bar.replaceChildren(
      Object.assign(document.createElement("span"), { className: "review-controls-label", textContent: toolLabel(change.tool) }),
      button("Accept", "review-accept", () => acceptChanges(ydoc, [change.id])),
      button("Reject", "review-reject", () => {
        const out = rejectChanges(ydoc, [change.id]);
        if (out.refused[0]?.reason === "edited") ask();
      }),
    );
  };
  const ask = () => {
    bar.replaceChildren(
      Object.assign(document.createElement("span"), { className: "review-controls-warning", textContent: "Edited since the agent's change. Reject anyway?" }),
      button("Reject anyway", "review-reject", () => rejectChanges(ydoc, [change.id], { force: true })),
      button("Keep", "review-keep", normal),
    );
  };
  normal();
  return box;
}

function toolLabel(tool: string): string {
  if (tool === "insert_line") return "Agent added";
  if (tool === "delete_line") return "Agent removed";
  return "Agent changed";
}

export function reviewPlugin(options: { ydoc: Y.Doc; documentId: string; onLink?: PreviewLinkHandler }): Plugin<ReviewState> {
  const { ydoc, documentId } = options;
  const onLink = options.onLink ?? (() => {});
  const controls = (c: AgentChange) => changeControls(ydoc, c);
  const build = (doc: PMNode) => buildReviewDecorations(doc, ydoc, controls, onLink);
  // Records changed since the marks were last drawn; only theirs are redrawn.
  const changed = new Set<string>();
  const redraw = (set: DecorationSet, doc: PMNode) => {
    if (changed.size === 0) return set;
    const ids = new Set(changed);
    changed.clear();
    return set === DecorationSet.empty ? build(doc) : updateReviewDecorations(set, doc, ydoc, ids, controls, onLink);
  };
  // Set when records changed in a shared-document transaction that also
  // changed blocks (a reject, a collaborator's decision): the binding brings
  // those blocks in with its own transaction right after, and that transaction
  // reads the records too, so the editor redraws once instead of twice.
  let rebuildWithBinding = false;
  // Marks were mapped away by a local edit and wait to be drawn again.
  let lost = false;
  return new Plugin<ReviewState>({
    key: reviewKey,
    state: {
      init: (_config, state: EditorState) => {
        const on = readReviewMode(documentId);
        return { on, decorations: on ? build(state.doc) : DecorationSet.empty };
      },
      apply(tr, prev) {
        const refresh = tr.getMeta(REFRESH) as { on: boolean } | undefined;
        if (refresh) {
          if (!refresh.on) return { on: false, decorations: DecorationSet.empty };
          // Turned on: every mark is new. Already on: the changed records' marks.
          if (!prev.on) {
            changed.clear();
            return { on: true, decorations: build(tr.doc) };
          }
          return { on: true, decorations: redraw(prev.decorations, tr.doc) };
        }
        if (!prev.on || !tr.docChanged) return prev;
        // A replacement of the whole document (the binding's raw form of a
        // remote update) would map every mark away: read them again instead.
        if (
          tr.steps.some(
            (s) => s instanceof ReplaceStep && (s as unknown as { from: number }).from === 0 && (s as unknown as { to: number }).to === tr.before.content.size,
          )
        ) {
          changed.clear();
          rebuildWithBinding = false;
          return { on: prev.on, decorations: build(tr.doc) };
        }
        // A mark mapped away (its blocks replaced, say by a newer change on
        // them) is drawn again from its record, which may now resolve elsewhere.
        const onRemove = (spec: { change?: string }) => {
          if (!spec.change) return;
          changed.add(spec.change);
          lost = true;
        };
        const mapped = prev.decorations === DecorationSet.empty ? prev.decorations : prev.decorations.map(tr.mapping, tr.doc, { onRemove });
        // The binding's transactions come from the shared document, so records
        // resolve against this very document: redraw now, with the marks next
        // to what changed (blocks put back or added beside a change move where
        // its controls belong). Local edits reach the shared document after
        // this; their redraw waits for the view (below).
        if ((tr.getMeta(ySyncPluginKey) as { isChangeOrigin?: boolean } | undefined)?.isChangeOrigin) {
          for (const id of marksBeside(mapped, tr)) changed.add(id);
          rebuildWithBinding = false;
          lost = false;
          return { on: prev.on, decorations: redraw(mapped, tr.doc) };
        }
        return mapped === prev.decorations ? prev : { on: prev.on, decorations: mapped };
      },
    },
    props: {
      decorations: (state) => reviewKey.getState(state)?.decorations,
    },
    view(view: EditorView) {
      // The open document joins the review's upkeep: tidying duplicate
      // restores and pruning old decisions happen wherever it is open.
      watchReview(ydoc);
      let scheduled = false;
      let destroyed = false;
      // Records changed on their own since the last redraw (an accept, a new record).
      let recordsOnly = false;
      const refresh = (on = reviewKey.getState(view.state)?.on ?? false) => {
        if (destroyed) return;
        view.dispatch(view.state.tr.setMeta(REFRESH, { on }).setMeta("addToHistory", false));
      };
      // Records are observed before the binding's deep observer of the
      // fragment runs. When the same transaction changed blocks, the binding's
      // transaction redraws the marks (above); otherwise, or when the binding
      // brought nothing in, a refresh a moment later reads both in step.
      const fragment = getDocumentFragment(ydoc);
      const schedule = () => {
        if (scheduled) return;
        scheduled = true;
        queueMicrotask(() => {
          scheduled = false;
          const needed = recordsOnly || rebuildWithBinding;
          recordsOnly = false;
          rebuildWithBinding = false;
          if (needed) refresh();
        });
      };
      const onRecords = (event: Y.YMapEvent<AgentChange>, transaction: Y.Transaction) => {
        for (const id of event.keysChanged) changed.add(id);
        if (!reviewKey.getState(view.state)?.on) return;
        const types = transaction.changed as Map<unknown, unknown>;
        const deep = transaction.changedParentTypes as Map<unknown, unknown>;
        if (types.has(fragment) || deep.has(fragment)) rebuildWithBinding = true;
        else recordsOnly = true;
        schedule();
      };
      const map = changesMap(ydoc);
      map.observe(onRecords);
      const stop = onReviewModeChange((id, on) => {
        if (id === documentId) refresh(on);
      });
      return {
        update() {
          if (!lost) return;
          lost = false;
          recordsOnly = true;
          schedule();
        },
        destroy() {
          destroyed = true;
          map.unobserve(onRecords);
          stop();
        },
      };
    },
  });
}
