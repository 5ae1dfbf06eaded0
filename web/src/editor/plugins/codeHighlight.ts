// Colours code blocks. The language is detected from the text; each block's
// tokens are cached by node, so typing elsewhere costs nothing here.
import hljs from "highlight.js/lib/core";
import bash from "highlight.js/lib/languages/bash";
import cpp from "highlight.js/lib/languages/cpp";
import css from "highlight.js/lib/languages/css";
import go from "highlight.js/lib/languages/go";
import java from "highlight.js/lib/languages/java";
import javascript from "highlight.js/lib/languages/javascript";
import json from "highlight.js/lib/languages/json";
import python from "highlight.js/lib/languages/python";
import rust from "highlight.js/lib/languages/rust";
import sql from "highlight.js/lib/languages/sql";
import typescript from "highlight.js/lib/languages/typescript";
import xml from "highlight.js/lib/languages/xml";
import type { Node as PMNode } from "prosemirror-model";
import { Plugin, PluginKey } from "prosemirror-state";
import { Decoration, DecorationSet } from "prosemirror-view";
import { docSchema } from "../../document";
import { changedRanges } from "./changedRanges";

const LANGUAGES = { bash, cpp, css, go, java, javascript, json, python, rust, sql, typescript, xml };
for (const [name, lang] of Object.entries(LANGUAGES)) if (!hljs.getLanguage(name)) hljs.registerLanguage(name, lang);

const PREFIX = "hljs-";
interface Token {
  from: number;
  to: number;
  cls: string;
}
const cache = new WeakMap<PMNode, Token[]>();

// Detecting the language tries every grammar; a block being typed in keeps the
// language found for its previous version instead of detecting it anew.
const languages = new WeakMap<PMNode, string | undefined>();

/** Token spans of a text, offsets relative to its start. */
export function highlightTokens(text: string, language?: string): { tokens: Token[]; language?: string } {
  if (!text.trim()) return { tokens: [], language };
  const result = language ? hljs.highlight(text, { language, ignoreIllegals: true }) : hljs.highlightAuto(text);
  const html = result.value;
  const tokens: Token[] = [];
  const stack: string[] = [];
  let offset = 0;
  const re = /<span class="([^"]+)">|<\/span>|&(amp|lt|gt|quot|#x27|#39);|[^<&]+/g;
  for (let m = re.exec(html); m; m = re.exec(html)) {
    if (m[1] !== undefined) stack.push(m[1].split(" ").filter((c) => c.startsWith(PREFIX)).join(" "));
    else if (m[0] === "</span>") stack.pop();
    else {
      const len = m[2] ? 1 : m[0].length;
      const cls = stack.filter(Boolean).join(" ");
      if (cls) tokens.push({ from: offset, to: offset + len, cls });
      offset += len;
    }
  }
  return { tokens, language: result.language ?? language };
}

function tokensOf(node: PMNode, previous?: PMNode | null): Token[] {
  let t = cache.get(node);
  if (!t) {
    try {
      const known = previous && previous.type === node.type ? languages.get(previous) : undefined;
      const out = highlightTokens(node.textContent, known);
      t = out.tokens;
      languages.set(node, out.language);
    } catch (error) {
      console.warn("Highlighting failed:", error);
      t = [];
    }
    cache.set(node, t);
  }
  return t;
}

function decorateBlock(node: PMNode, pos: number, previous?: PMNode | null): Decoration[] {
  return tokensOf(node, previous).map((t) => Decoration.inline(pos + 1 + t.from, pos + 1 + t.to, { class: t.cls }));
}

function decorateRange(doc: PMNode, from: number, to: number): Decoration[] {
  const out: Decoration[] = [];
  doc.nodesBetween(from, to, (node, pos) => {
    if (node.type === docSchema.nodes.codeBlock) {
      out.push(...decorateBlock(node, pos));
      return false;
    }
    return node.isBlock && !node.isTextblock;
  });
  return out;
}

export const codeHighlightKey = new PluginKey<DecorationSet>("codeHighlight");

export function codeHighlightPlugin(): Plugin<DecorationSet> {
  return new Plugin<DecorationSet>({
    key: codeHighlightKey,
    state: {
      init: (_, state) => DecorationSet.create(state.doc, decorateRange(state.doc, 0, state.doc.content.size)),
      apply(tr, set) {
        if (!tr.docChanged) return set;
        let next = set.map(tr.mapping, tr.doc);
        for (const r of changedRanges(tr)) {
          // Re-decorate whole code blocks touching the change.
          const from = Math.max(0, r.from);
          const to = Math.min(tr.doc.content.size, r.to);
          const blocks: { pos: number; node: PMNode }[] = [];
          tr.doc.nodesBetween(from, to, (node, pos) => {
            if (node.type === docSchema.nodes.codeBlock) {
              blocks.push({ pos, node });
              return false;
            }
            return node.isBlock && !node.isTextblock;
          });
          const back = tr.mapping.invert();
          for (const b of blocks) {
            next = next.remove(next.find(b.pos, b.pos + b.node.nodeSize));
            const oldPos = back.map(b.pos, 1);
            const previous = oldPos <= tr.before.content.size ? tr.before.nodeAt(oldPos) : null;
            next = next.add(tr.doc, decorateBlock(b.node, b.pos, previous));
          }
        }
        return next;
      },
    },
    props: {
      decorations: (state) => codeHighlightKey.getState(state),
    },
  });
}
