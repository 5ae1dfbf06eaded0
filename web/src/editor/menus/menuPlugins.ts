// Editor behaviours behind the floating menus: the "/" and ":" keys, and the
// states the menus draw from. The menus themselves are React components
// (EditorMenus) that follow the view through `onViewUpdate`.
import { Plugin, PluginKey, type EditorState, type Transaction } from "prosemirror-state";
import type { EditorView } from "prosemirror-view";
import { docSchema } from "../../document";
import type { EmojiRecord } from "../emoji/catalogue";
import { scopesAt, type Scope } from "./slashItems";

export interface SlashState {
  popupState: "inactive" | "active";
  pos: number;
  scopes: Scope[];
}
export const slashMenuKey = new PluginKey<SlashState>("autoCompleteComboBox");

export interface EmojiSuggestState {
  active: boolean;
  colon: number;
  query: string;
  items: EmojiRecord[];
  index: number;
}
export const emojiSuggestKey = new PluginKey<EmojiSuggestState>("EmojiPicker");
export const nodeTypeMenuKey = new PluginKey("nodeTypeMenu");

const INACTIVE_EMOJI: EmojiSuggestState = { active: false, colon: 0, query: "", items: [], index: 0 };

const listeners = new WeakMap<EditorView, Set<() => void>>();
/** Calls `fn` after every update of the view; returns the unsubscribe. */
export function onViewUpdate(view: EditorView, fn: () => void): () => void {
  let set = listeners.get(view);
  if (!set) listeners.set(view, (set = new Set()));
  set.add(fn);
  return () => set!.delete(fn);
}

function slashPlugin(): Plugin<SlashState> {
  return new Plugin<SlashState>({
    key: slashMenuKey,
    state: {
      init: () => ({ popupState: "inactive", pos: 0, scopes: [] }),
      apply(tr, prev) {
        const meta = tr.getMeta(slashMenuKey) as SlashState | undefined;
        if (meta) return meta;
        if (prev.popupState === "active" && tr.docChanged) return { ...prev, pos: tr.mapping.map(prev.pos) };
        return prev;
      },
    },
    props: {
      handleKeyDown(view, event) {
        if (event.key !== "/" || view.composing || event.ctrlKey || event.metaKey || event.altKey) return false;
        const scopes = scopesAt(view.state);
        if (scopes.length === 0) return false;
        event.preventDefault();
        view.dispatch(view.state.tr.setMeta(slashMenuKey, { popupState: "active", pos: view.state.selection.from, scopes }));
        return true;
      },
    },
  });
}

/** Whether ":" at the cursor may open emoji suggestions. */
export function emojiAllowedAt(state: EditorState): boolean {
  const sel = state.selection;
  if (!sel.empty) return false;
  const $c = sel.$from;
  if ($c.parent.type !== docSchema.nodes.paragraph) return false;
  if ($c.parent.textContent.includes("`")) return false;
  if ($c.marks().some((m) => m.type === docSchema.marks.inlineCode)) return false;
  if ($c.parentOffset === 0) return true;
  const before = $c.parent.textBetween(Math.max(0, $c.parentOffset - 10), $c.parentOffset, null, "\ufffc");
  if (/\s$/.test(before)) return true;
  return /\p{Extended_Pictographic}\ufe0f?$/u.test(before);
}

function emojiPlugin(): Plugin<EmojiSuggestState> {
  return new Plugin<EmojiSuggestState>({
    key: emojiSuggestKey,
    state: {
      init: () => INACTIVE_EMOJI,
      apply(tr, prev, _old, state) {
        const meta = tr.getMeta(emojiSuggestKey) as Partial<EmojiSuggestState> | "close" | undefined;
        if (meta === "close") return INACTIVE_EMOJI;
        let next = meta ? { ...prev, ...meta } : prev;
        if (!next.active) return next;
        if (tr.docChanged) next = { ...next, colon: tr.mapping.map(next.colon, -1) };
        const head = state.selection.head;
        if (head <= next.colon || state.doc.textBetween(next.colon, Math.min(next.colon + 1, state.doc.content.size)) !== ":") return INACTIVE_EMOJI;
        const query = state.doc.textBetween(next.colon + 1, head, "\n", "\n");
        if (/[\s\n]/.test(query)) return INACTIVE_EMOJI;
        if (query !== next.query) next = { ...next, query, index: 0 };
        if (next.index >= next.items.length) next = { ...next, index: Math.max(0, next.items.length - 1) };
        return next;
      },
    },
    props: {
      handleTextInput(view, from, to, text) {
        if (text !== ":" || view.composing || !emojiAllowedAt(view.state)) return false;
        const tr = view.state.tr.insertText(":", from, to);
        tr.setMeta(emojiSuggestKey, { active: true, colon: from, query: "", items: [], index: 0 });
        view.dispatch(tr);
        return true;
      },
      handleKeyDown(view, event) {
        const s = emojiSuggestKey.getState(view.state);
        if (!s?.active || view.composing) return false;
        if (event.key === "Escape") {
          view.dispatch(view.state.tr.setMeta(emojiSuggestKey, "close"));
          return true;
        }
        if (s.items.length === 0) return false;
        if (event.key === "ArrowDown" || event.key === "ArrowUp") {
          const d = event.key === "ArrowDown" ? 1 : -1;
          const index = (s.index + d + s.items.length) % s.items.length;
          view.dispatch(view.state.tr.setMeta(emojiSuggestKey, { index }));
          return true;
        }
        if (event.key === "Enter") {
          chooseEmoji(view, s.items[s.index]);
          return true;
        }
        return false;
      },
    },
  });
}

export function chooseEmoji(view: EditorView, emoji: EmojiRecord): void {
  const s = emojiSuggestKey.getState(view.state);
  if (!s?.active) return;
  const tr: Transaction = view.state.tr.insertText(emoji.char, s.colon, view.state.selection.head);
  view.dispatch(tr.setMeta(emojiSuggestKey, "close"));
}

function updateNotifier(): Plugin {
  return new Plugin({
    key: nodeTypeMenuKey,
    view: (view) => ({
      update: () => listeners.get(view)?.forEach((fn) => fn()),
    }),
  });
}

/** The emoji suggestions and slash menu, in this order, plus the view-update hook the menus follow. */
export function menuPlugins(): Plugin[] {
  return [emojiPlugin(), slashPlugin(), updateNotifier()];
}
