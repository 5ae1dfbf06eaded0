// Markdown-style typing shortcuts and typographic replacements.
import { closeDoubleQuote, closeSingleQuote, InputRule, inputRules, openDoubleQuote, openSingleQuote } from "prosemirror-inputrules";
import type { MarkType, Node as PMNode } from "prosemirror-model";
import { type EditorState, TextSelection, type Transaction } from "prosemirror-state";
import { findWrapping } from "prosemirror-transform";
import { docSchema } from "../../document";

const S = docSchema;
const N = S.nodes;
type Handler = (state: EditorState, match: RegExpMatchArray, start: number, end: number) => Transaction | null;

function inInlineCode(state: EditorState, start: number, end: number): boolean {
  const code = S.marks.inlineCode;
  const $end = state.doc.resolve(end);
  if ((state.storedMarks ?? $end.marks()).some((m) => m.type === code)) return true;
  let found = false;
  state.doc.nodesBetween(start, end, (n) => {
    if (n.isInline && code.isInSet(n.marks)) found = true;
  });
  return found;
}

/** An odd number of backticks before the cursor means an inline code span is open. */
function insideOpenBackticks(state: EditorState, end: number): boolean {
  const $end = state.doc.resolve(end);
  const before = $end.parent.textBetween(0, $end.parentOffset, null, "\ufffc");
  return (before.match(/`/g)?.length ?? 0) % 2 === 1;
}

function rule(match: RegExp, handler: Handler, opts: { markRule?: boolean } = {}): InputRule {
  return new InputRule(match, (state, m, start, end) => {
    if (inInlineCode(state, start, end)) return null;
    if (opts.markRule && insideOpenBackticks(state, start)) return null;
    return handler(state, m, start, end);
  });
}

function guarded(r: InputRule): InputRule {
  const inner = (r as unknown as { handler: Handler }).handler;
  return rule((r as unknown as { match: RegExp }).match, (state, m, s, e) => inner(state, m, s, e));
}

function replaceText(match: RegExp, text: string | ((m: RegExpMatchArray) => string), group = 0): InputRule {
  return rule(match, (state, m, start, end) => {
    const full = m[0];
    const part = m[group];
    const offset = full.lastIndexOf(part);
    const from = start + offset;
    return state.tr.insertText(typeof text === "string" ? text : text(m), from, end);
  });
}

/** Text between delimiters becomes marked; the delimiters go. */
function markRule(pattern: RegExp, type: MarkType, attrs?: Record<string, unknown>): InputRule {
  return rule(
    pattern,
    (state, m, start, end) => {
      const inner = m[2];
      const lead = m[1] ?? "";
      if (!inner || /^\s|\s$/.test(inner)) return null;
      const from = start + lead.length;
      const tr = state.tr;
      const delim = (m[0].length - lead.length - inner.length) / 2;
      // The final delimiter character is being typed and is not in the document yet.
      tr.delete(end - (delim - 1), end);
      tr.delete(from, from + delim);
      tr.addMark(from, from + inner.length, type.create(attrs));
      tr.removeStoredMark(type);
      return tr;
    },
    { markRule: type !== S.marks.inlineCode },
  );
}

const ARROWS: [RegExp, string][] = [
  [/-->$/, "⟶"],
  [/==>$/, "⇒"],
  [/->$/, "→"],
  [/<-$/, "←"],
  [/=>$/, "⇒"],
  // Longer arrows whose prefix was already replaced while typing.
  [/←>$/, "↔"],
  [/←-$/, "⟵"],
  [/≤>$/, "⇔"],
  [/≤=$/, "⇐"],
  [/!=$/, "≠"],
  [/<=$/, "≤"],
  [/>=$/, "≥"],
  [/~=$/, "≈"],
  [/\+-$/, "±"],
];

const FRACTIONS: Record<string, string> = { "1/2": "½", "1/3": "⅓", "2/3": "⅔", "1/4": "¼", "1/8": "⅛", "3/4": "¾" };
const SYMBOLS: Record<string, string> = { "(c)": "©", "(r)": "®", "(tm)": "™" };

function atBlockStartOnly(state: EditorState, start: number): boolean {
  return state.doc.resolve(start).parentOffset === 0;
}

function setBlock(type: typeof N.heading, attrs?: Record<string, unknown>): Handler {
  return (state, _m, start, end) => {
    const $start = state.doc.resolve(start);
    if (!$start.node(-1).canReplaceWith($start.index(-1), $start.indexAfter(-1), type)) return null;
    return state.tr.delete(start, end).setBlockType(start, start, type, attrs);
  };
}

function wrapBlock(type: typeof N.bulletList, attrs?: Record<string, unknown>, depth = 1): Handler {
  return (state, _m, start, end) => {
    const tr = state.tr.delete(start, end);
    const $start = tr.doc.resolve(start);
    for (let i = 0; i < depth; i++) {
      const $pos = tr.doc.resolve(tr.mapping.map(start));
      const range = $pos.blockRange();
      const wrapping = range && findWrapping(range, type, attrs);
      if (!wrapping) return i > 0 ? tr : null;
      tr.wrap(range!, wrapping);
    }
    void $start;
    return joinAdjacentLists(tr, type);
  };
}

/** A new list directly after or before one of its type joins it, so lists never touch. */
function joinAdjacentLists(tr: Transaction, type: typeof N.bulletList): Transaction {
  const $pos = tr.selection.$from;
  for (let d = $pos.depth; d > 0; d--) {
    if ($pos.node(d).type !== type) continue;
    const before = $pos.before(d);
    const $b = tr.doc.resolve(before);
    if ($b.nodeBefore?.type === type) tr.join(before);
    const after = tr.mapping.slice(tr.steps.length).map($pos.after(d));
    const $a = tr.doc.resolve(Math.min(after, tr.doc.content.size));
    if ($a.nodeAfter?.type === type && $a.nodeBefore?.type === type) tr.join($a.pos);
    break;
  }
  return tr;
}

const horizontalRule: Handler = (state, _m, start, end) => {
  const $start = state.doc.resolve(start);
  if ($start.depth !== 1 || $start.parent.type !== N.paragraph) return null;
  const para = $start.parent;
  const blockStart = $start.before();
  const blockEnd = $start.after();
  const tr = state.tr;
  if (para.content.size === end - start) {
    const next = state.doc.resolve(blockEnd).nodeAfter;
    const nodes: PMNode[] = [N.horizontalRule.create()];
    if (!next || next.type !== N.paragraph) nodes.push(N.paragraph.create());
    tr.replaceWith(blockStart, blockEnd, nodes);
    const paraPos = blockStart + 1;
    tr.setSelection(TextSelection.near(tr.doc.resolve(paraPos + 1)));
    return tr;
  }
  tr.delete(start, end);
  tr.insert(blockStart, N.horizontalRule.create());
  return tr;
};

const checkboxRule: Handler = (state, _m, start, end) => {
  const $start = state.doc.resolve(start);
  if ($start.parent.type !== N.paragraph) return null;
  const item = $start.node(-1);
  if (item?.type === N.listItem) {
    if (item.firstChild?.type === N.checkbox || $start.index(-1) !== 0) return null;
    const tr = state.tr.delete(start, end);
    tr.insert($start.before(), N.checkbox.create());
    return tr;
  }
  const tr = wrapBlock(N.bulletList)(state, _m, start, end);
  if (!tr) return null;
  const $p = tr.selection.$from;
  tr.insert($p.before(), N.checkbox.create());
  return tr;
};

const promptRule: Handler = (state, m, start, end) => {
  const $start = state.doc.resolve(start);
  if ($start.parent.type !== N.paragraph) return null;
  const tr = state.tr.delete(start, end);
  const range = tr.doc.resolve(start).blockRange();
  const wrapping = range && findWrapping(range, N.prompt, { title: m[1] });
  if (!wrapping) return null;
  return tr.wrap(range!, wrapping);
};

function blockRules(): InputRule[] {
  const startOnly =
    (h: Handler): Handler =>
    (state, m, s, e) =>
      atBlockStartOnly(state, s) ? h(state, m, s, e) : null;
  return [
    rule(/^\[ ?\] $/, startOnly(checkboxRule)),
    rule(/^(?:---|___|\*\*\*)$/, startOnly(horizontalRule)),
    rule(/^```$/, startOnly(setBlock(N.codeBlock))),
    rule(/^<([A-Za-z0-9_-]+)>$/, startOnly(promptRule)),
    rule(
      /^>\s$/,
      startOnly((state, m, s, e) => {
        const $s = state.doc.resolve(s);
        for (let d = $s.depth; d > 0; d--) if ($s.node(d).type === N.blockquote) return null;
        return wrapBlock(N.blockquote)(state, m, s, e);
      }),
    ),
    rule(
      /^(\t*)[-*]\s$/,
      startOnly((state, m, s, e) => wrapBlock(N.bulletList, undefined, m[1].length + 1)(state, m, s, e)),
    ),
    rule(
      /^(\d+)\.\s$/,
      startOnly((state, m, s, e) => wrapBlock(N.orderedList, { order: Number(m[1]) })(state, m, s, e)),
    ),
    rule(
      /^(#{1,3})\s$/,
      startOnly((state, m, s, e) => setBlock(N.heading, { level: m[1].length })(state, m, s, e)),
    ),
  ];
}

function inlineRules(): InputRule[] {
  const M = S.marks;
  return [
    markRule(/(^|[^`])`([^`]+)`$/, M.inlineCode),
    markRule(/(^|[^*])\*\*([^*]+)\*\*$/, M.strong),
    markRule(/(^|[^_\w])__([^_]+)__$/, M.strong),
    markRule(/(^|[^*])\*([^*]+)\*$/, M.em),
    markRule(/(^|[^_\w])_([^_]+)_$/, M.em),
    markRule(/(^|[^~])~~([^~]+)~~$/, M.strike),
    markRule(/(^|[^=])==([^=]+)==$/, M.highlight),
  ];
}

function textRules(): InputRule[] {
  return [
    ...ARROWS.map(([re, out]) => replaceText(re, out)),
    replaceText(/(?:^|[^\w/])(1\/2|1\/3|2\/3|1\/4|1\/8|3\/4)$/, (m) => FRACTIONS[m[1]], 1),
    replaceText(/\((c|r|tm)\)$/i, (m) => SYMBOLS[`(${m[1].toLowerCase()})`] ?? m[0]),
    // An em dash stands closed up to the next word: the typed space is consumed with the hyphens.
    replaceText(/-- $/, "—"),
    replaceText(/\.\.\.$/, "…"),
    guarded(openDoubleQuote),
    guarded(closeDoubleQuote),
    guarded(openSingleQuote),
    guarded(closeSingleQuote),
  ];
}

export function typingRulesPlugin() {
  return inputRules({ rules: [...blockRules(), ...inlineRules(), ...textRules()] });
}
