// Small editing behaviours that each fit in a few lines.
import type { Node as PMNode } from "prosemirror-model";
import { AllSelection, Plugin, PluginKey, TextSelection } from "prosemirror-state";
import { Decoration, DecorationSet } from "prosemirror-view";
import { docSchema, validateDoc, validateDocChange } from "../../document";
import { changedRanges, topLevelSpan } from "./changedRanges";

const N = docSchema.nodes;

/**
 * A copy that starts at the beginning of a checkbox item's text would leave
 * the checkbox behind (it sits before the paragraph): widen it to the item.
 */
export function checkboxCopyPlugin(): Plugin {
  return new Plugin({
    props: {
      transformCopied(slice, view) {
        const { $from, to } = view.state.selection;
        if ($from.parentOffset !== 0 || $from.depth < 2) return slice;
        const item = $from.node(-1);
        if (item.type !== N.listItem || item.firstChild?.type !== N.checkbox || $from.index(-1) !== 1) return slice;
        return view.state.doc.slice($from.start(-1), to);
      },
    },
  });
}

/** A Tab nobody handled stays in the editor instead of moving the focus. */
export function swallowTabPlugin(): Plugin {
  return new Plugin({
    key: new PluginKey("tab-event-plugin"),
    props: {
      handleKeyDown(_view, event) {
        if (event.key !== "Tab") return false;
        event.preventDefault();
        return true;
      },
    },
  });
}

export function checkboxClickPlugin(): Plugin {
  return new Plugin({
    props: {
      handleClickOn(view, _pos, node, nodePos, event) {
        if (node.type !== N.checkbox) return false;
        event.preventDefault();
        view.dispatch(view.state.tr.setNodeMarkup(nodePos, null, { ...node.attrs, checked: !node.attrs.checked }));
        return true;
      },
    },
  });
}

function wholeDocSelected(sel: { from: number; to: number }, doc: PMNode, isAll: boolean): boolean {
  if (isAll) return true;
  return sel.from <= 1 && sel.to >= doc.content.size - 1 && doc.childCount > 1;
}

/** Typing over the whole document leaves a title with the typed text and an empty paragraph. */
export function replaceAllOnTypingPlugin(): Plugin {
  return new Plugin({
    props: {
      handleTextInput(view, from, to, text) {
        if (view.composing) return false;
        const { state } = view;
        const sel = state.selection;
        if (sel.empty || from !== sel.from || to !== sel.to) return false;
        if (!wholeDocSelected(sel, state.doc, sel instanceof AllSelection)) return false;
        const doc = N.doc.create(state.doc.attrs, [N.title.create(null, docSchema.text(text)), N.paragraph.create()]);
        const tr = state.tr.replaceWith(0, state.doc.content.size, doc.content);
        view.dispatch(tr.setSelection(TextSelection.create(tr.doc, 1 + text.length)).scrollIntoView());
        return true;
      },
    },
  });
}

/**
 * Validation runs when the editor is idle, never on the keystroke itself. A
 * pause in typing must not cost a walk over a long document either (the next
 * key would wait for it): once a document has passed, the next is checked
 * against it, only in the blocks that differ.
 */
export function idleValidationPlugin(delay = 800, report: (message: string) => void = (m) => console.warn("[Editor] document does not validate:", m)): Plugin {
  return new Plugin({
    view() {
      let timer: ReturnType<typeof setTimeout> | null = null;
      let passed: PMNode | null = null;
      return {
        update(view, prev) {
          if (view.state.doc === prev.doc) return;
          if (timer) clearTimeout(timer);
          timer = setTimeout(() => {
            timer = null;
            const doc = view.state.doc;
            try {
              const failure = passed ? validateDocChange(passed, doc) : validateDoc(doc);
              if (failure) report(failure.message);
              else passed = doc;
            } catch {
              /* validation failures are only reported */
            }
          }, delay);
        },
        destroy() {
          if (timer) clearTimeout(timer);
        },
      };
    },
  });
}

/** A press below the last block adds a paragraph to write in. */
export function clickBelowPlugin(): Plugin {
  return new Plugin({
    props: {
      handleDOMEvents: {
        mousedown(view, event) {
          if (event.button !== 0 || !view.editable) return false;
          const doc = view.state.doc;
          const last = doc.lastChild;
          if (!last) return false;
          if (last.type === N.heading || (last.type === N.paragraph && last.content.size === 0)) return false;
          const lastDom = view.nodeDOM(doc.content.size - last.nodeSize) as HTMLElement | null;
          // The last block far off screen is out of the page (grouping/parking.ts): the press cannot be below it.
          if (!lastDom || !(lastDom instanceof HTMLElement) || !view.dom.contains(lastDom)) return false;
          const inner = (lastDom.querySelector("table, pre") as HTMLElement | null) ?? lastDom;
          if (event.clientY <= inner.getBoundingClientRect().bottom) return false;
          event.preventDefault();
          const tr = view.state.tr.insert(doc.content.size, N.paragraph.create());
          view.dispatch(tr.setSelection(TextSelection.create(tr.doc, tr.doc.content.size - 1)).scrollIntoView());
          view.focus();
          return true;
        },
      },
    },
  });
}

function firstTextIsBold(item: PMNode): boolean {
  let found: boolean | null = null;
  item.descendants((n) => {
    if (found !== null) return false;
    if (n.isText) {
      found = docSchema.marks.strong.isInSet(n.marks) !== undefined;
      return false;
    }
    return true;
  });
  return found === true;
}

function boldItemsIn(doc: PMNode, from: number, to: number): Decoration[] {
  const out: Decoration[] = [];
  doc.nodesBetween(from, to, (node, pos, parent) => {
    if (node.type === N.listItem && parent?.type === N.orderedList && firstTextIsBold(node)) {
      out.push(Decoration.node(pos, pos + node.nodeSize, { class: "start-with-bold-char" }));
    }
    return !node.isTextblock;
  });
  return out;
}

export const boldListItemKey = new PluginKey<DecorationSet>("boldListItem");

export function boldListItemPlugin(): Plugin<DecorationSet> {
  return new Plugin<DecorationSet>({
    key: boldListItemKey,
    state: {
      init: (_, s) => DecorationSet.create(s.doc, boldItemsIn(s.doc, 0, s.doc.content.size)),
      apply(tr, set) {
        if (!tr.docChanged) return set;
        let next = set.map(tr.mapping, tr.doc);
        for (const r of changedRanges(tr)) {
          const span = topLevelSpan(tr.doc, r.from, r.to);
          let end = span.pos;
          let hasList = false;
          for (let i = span.start; i < span.end; i++) {
            const child = tr.doc.child(i);
            end += child.nodeSize;
            if (child.type === N.orderedList || child.type === N.bulletList) hasList = true;
          }
          const stale = next.find(span.pos, end);
          if (!hasList && stale.length === 0) continue;
          next = next.remove(stale);
          next = next.add(tr.doc, boldItemsIn(tr.doc, span.pos, end));
        }
        return next;
      },
    },
    props: { decorations: (s) => boldListItemKey.getState(s) },
  });
}

export interface DocUpdateHandlers {
  onTitleChange?: (title: string) => void;
  onContentChange?: (at: Date) => void;
}

export const windowDocUpdateKey = new PluginKey<{ currentTitle: string | null }>("windowDocUpdatePlugin");

/** Reports title changes and edit times to the page. */
export function windowDocUpdatePlugin(handlers: DocUpdateHandlers): Plugin {
  return new Plugin<{ currentTitle: string | null }>({
    key: windowDocUpdateKey,
    state: {
      init: () => ({ currentTitle: null }),
      apply(tr, prev) {
        const title = tr.doc.firstChild?.textContent ?? "";
        return title === prev.currentTitle ? prev : { currentTitle: title };
      },
    },
    view() {
      let last: string | null = null;
      return {
        update(view, prevState) {
          const title = windowDocUpdateKey.getState(view.state)?.currentTitle ?? null;
          if (title !== null && title !== last) {
            if (last !== null || prevState.doc !== view.state.doc) handlers.onTitleChange?.(title);
            last = title;
          }
          if (prevState.doc !== view.state.doc) handlers.onContentChange?.(new Date());
        },
      };
    },
  });
}
