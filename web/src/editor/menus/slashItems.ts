// The slash menu's items and where each may be offered.
import type { EditorState } from "prosemirror-state";
import { TextSelection } from "prosemirror-state";
import { docSchema } from "../../document";

export type Scope = "blockNode" | "startOfLineItem" | "inline";

export interface SlashItem {
  id: string;
  name: string;
  shortcut: string | null;
  scopes: Scope[];
}

export const SLASH_ITEMS: SlashItem[] = [
  { id: "checkbox", name: "Checkbox", shortcut: "[ ]", scopes: ["startOfLineItem"] },
  { id: "h1", name: "Heading 1", shortcut: "#", scopes: ["blockNode"] },
  { id: "h2", name: "Heading 2", shortcut: "##", scopes: ["blockNode"] },
  { id: "h3", name: "Heading 3", shortcut: "###", scopes: ["blockNode"] },
  { id: "ul", name: "List", shortcut: "- ", scopes: ["blockNode"] },
  { id: "ol", name: "Numbered List", shortcut: "1. ", scopes: ["blockNode"] },
  { id: "ul-checkbox-list", name: "Checkbox List", shortcut: "- [ ] ", scopes: ["blockNode"] },
  { id: "blockquote", name: "Blockquote", shortcut: "> ", scopes: ["blockNode"] },
  { id: "code", name: "Code Block", shortcut: "```", scopes: ["blockNode"] },
  { id: "hr", name: "Horizontal Rule", shortcut: "---", scopes: ["blockNode"] },
  { id: "date", name: "Date", shortcut: null, scopes: ["inline"] },
  { id: "table", name: "Table", shortcut: null, scopes: ["blockNode"] },
  { id: "insert-slash", name: "Type / into text", shortcut: "esc", scopes: ["blockNode", "startOfLineItem", "inline"] },
];

export function scopesAt(state: EditorState): Scope[] {
  const sel = state.selection;
  if (!(sel instanceof TextSelection) || !sel.empty) return [];
  const $c = sel.$from;
  const block = $c.parent;
  if (block.type !== docSchema.nodes.paragraph && block.type !== docSchema.nodes.heading) return [];
  const atStart = $c.parentOffset === 0;
  const out: Scope[] = [];
  if (atStart && $c.depth === 1) out.push("blockNode");
  if (atStart && $c.node(-1)?.type === docSchema.nodes.listItem) out.push("startOfLineItem");
  const before = $c.parent.textBetween(Math.max(0, $c.parentOffset - 1), $c.parentOffset, null, "\ufffc");
  if (atStart || before === " ") out.push("inline");
  return out;
}

export function itemsFor(scopes: Scope[], filter: string): SlashItem[] {
  const q = filter.toLowerCase();
  return SLASH_ITEMS.filter((i) => i.scopes.some((s) => scopes.includes(s))).filter(
    (i) => !q || i.name.toLowerCase().includes(q) || (i.shortcut ?? "").toLowerCase().includes(q) || i.id.toLowerCase().includes(q),
  );
}
