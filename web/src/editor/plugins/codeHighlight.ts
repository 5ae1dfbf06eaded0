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
    if (m[1] !== undefined)
      stack.push(
        m[1]
          .split(" ")
          .filter((c) => c.startsWith(PREFIX))
          .join(" "),
      );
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

/**
 * Detecting a language tries every grammar, about a millisecond a block: one
 * transaction detects at most this many blocks, those nearest the selection
 * first, and the rest follow a batch per frame. Opening or pasting thousands of
 * code blocks is not held up by colouring the ones out of sight.
 */
export const DETECTIONS_PER_STEP = 24;

interface Candidate {
  pos: number;
  node: PMNode;
  previous: PMNode | null;
}

interface HighlightState {
  set: DecorationSet;
  /** Some code blocks wait for their language to be detected. */
  waiting: boolean;
}

function needsDetection(c: Candidate): boolean {
  if (cache.has(c.node)) return false;
  return !(c.previous && c.previous.type === c.node.type && languages.get(c.previous) !== undefined);
}

/** Decorations of the candidates, leaving the costly ones beyond the step's share, farthest from `near`, for later. */
function decorateSome(candidates: Candidate[], near: number): { decorations: Decoration[]; deferred: number } {
  const costly = candidates.filter(needsDetection);
  let later = new Set<Candidate>();
  if (costly.length > DETECTIONS_PER_STEP) {
    const distance = (c: Candidate) => (near < c.pos ? c.pos - near : near > c.pos + c.node.nodeSize ? near - c.pos - c.node.nodeSize : 0);
    costly.sort((a, b) => distance(a) - distance(b));
    later = new Set(costly.slice(DETECTIONS_PER_STEP));
  }
  const decorations: Decoration[] = [];
  for (const c of candidates) if (!later.has(c)) for (const d of decorateBlock(c.node, c.pos, c.previous)) decorations.push(d);
  return { decorations, deferred: later.size };
}

function codeBlocksBetween(doc: PMNode, from: number, to: number, into: Map<number, PMNode>): void {
  doc.nodesBetween(from, to, (node, pos) => {
    if (node.type === docSchema.nodes.codeBlock) {
      into.set(pos, node);
      return false;
    }
    return node.isBlock && !node.isTextblock;
  });
}

export const codeHighlightKey = new PluginKey<HighlightState>("codeHighlight");
const MORE = "more";

export function codeHighlightPlugin(): Plugin<HighlightState> {
  return new Plugin<HighlightState>({
    key: codeHighlightKey,
    state: {
      init: (_, state) => {
        const blocks = new Map<number, PMNode>();
        codeBlocksBetween(state.doc, 0, state.doc.content.size, blocks);
        const some = decorateSome(
          [...blocks].map(([pos, node]) => ({ pos, node, previous: null })),
          state.selection.head,
        );
        return { set: DecorationSet.create(state.doc, some.decorations), waiting: some.deferred > 0 };
      },
      apply(tr, prev, _old, state) {
        if (!tr.docChanged && !(prev.waiting && tr.getMeta(codeHighlightKey) === MORE)) return prev;
        const next = tr.docChanged ? prev.set.map(tr.mapping, tr.doc) : prev.set;
        // Whole code blocks touching the change are re-decorated (and, on a
        // later step, the ones still waiting), all in one removal and one
        // addition: each call walks the document's top-level blocks.
        const changed = new Map<number, PMNode>();
        if (tr.docChanged) for (const r of changedRanges(tr)) codeBlocksBetween(tr.doc, Math.max(0, r.from), Math.min(tr.doc.content.size, r.to), changed);
        const blocks = new Map(changed);
        if (!tr.docChanged || prev.waiting) {
          const all = new Map<number, PMNode>();
          codeBlocksBetween(tr.doc, 0, tr.doc.content.size, all);
          for (const [pos, node] of all) if (!cache.has(node)) blocks.set(pos, node);
        }
        if (blocks.size === 0) return { set: next, waiting: false };
        const back = tr.mapping.invert();
        const stale: Decoration[] = [];
        const candidates: Candidate[] = [];
        for (const [pos, node] of blocks) {
          stale.push(...next.find(pos, pos + node.nodeSize));
          // Only a block the transaction changed has a previous version, and not
          // one it inserted (its start maps back into replaced content): each
          // look-up scans a long document's blocks, thousands of times for a paste.
          const old = changed.has(pos) ? back.mapResult(pos, 1) : null;
          const previous = old && !old.deleted && old.pos <= tr.before.content.size ? tr.before.nodeAt(old.pos) : null;
          candidates.push({ pos, node, previous });
        }
        const some = decorateSome(candidates, state.selection.head);
        return { set: next.remove(stale).add(tr.doc, some.decorations), waiting: some.deferred > 0 };
      },
    },
    props: {
      decorations: (state) => codeHighlightKey.getState(state)?.set,
    },
    view(view) {
      // The next batch waits for the frame after the change to be drawn (a task
      // posted from the frame runs after its paint): a timer alone would run
      // before that frame and hold a large paste's first paint up.
      let frame: number | null = null;
      let timer: ReturnType<typeof setTimeout> | null = null;
      const step = () => {
        timer = null;
        if (codeHighlightKey.getState(view.state)?.waiting) view.dispatch(view.state.tr.setMeta(codeHighlightKey, MORE).setMeta("addToHistory", false));
      };
      const schedule = () => {
        if (frame !== null || timer !== null || !codeHighlightKey.getState(view.state)?.waiting) return;
        frame = requestAnimationFrame(() => {
          frame = null;
          timer = setTimeout(step, 0);
        });
      };
      schedule();
      return {
        update: schedule,
        destroy: () => {
          if (frame !== null) cancelAnimationFrame(frame);
          if (timer !== null) clearTimeout(timer);
        },
      };
    },
  });
}
