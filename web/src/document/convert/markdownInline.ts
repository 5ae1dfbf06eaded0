import type { TokenizerExtension } from "marked";

// "==x==" is a highlight. Our own Markdown writes a comment as
// "==x==[^comment-<id>]"; reading that back as a highlight plus literal text
// would silently destroy the comment, so the suffix turns it into a comment.
export const highlightExtension: TokenizerExtension = {
  name: "highlight",
  level: "inline",
  start: (src: string) => {
    const i = src.indexOf("==");
    return i < 0 ? undefined : i;
  },
  tokenizer(src: string) {
    const end = highlightEnd(src);
    if (end < 0) return undefined;
    const inner = src.slice(2, end);
    const m = /^==\[\^comment-([0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12})\]/.exec(src.slice(end));
    const raw = src.slice(0, end) + (m ? m[0] : "==");
    return { type: "highlight", raw, commentId: m?.[1] ?? null, tokens: this.lexer.inlineTokens(inner) };
  },
};

/**
 * Where the "==" closing a highlight that opens at the start of `src` stands,
 * or -1. Escaped characters and code spans are skipped as Markdown reads them:
 * "\\==" and "`a==b`" do not close it. The text inside may neither start nor
 * end with white space, nor start with "=".
 */
function highlightEnd(src: string): number {
  if (!src.startsWith("==") || /^==(=|\s)/.test(src)) return -1;
  for (let i = 2; i < src.length; i++) {
    const c = src[i];
    if (c === "\\") i++;
    else if (c === "`") {
      const run = /^`+/.exec(src.slice(i))![0];
      const close = src.indexOf(run, i + run.length);
      if (close >= 0) i = close + run.length - 1;
      else i += run.length - 1;
    } else if (c === "=" && src[i + 1] === "=" && i > 2 && !/\s/.test(src[i - 1])) {
      return i;
    }
  }
  return -1;
}

// TeX math is recognised only so that it can be refused with a clear message
// instead of landing in the document as dollar-sign soup. A "$" opens only when
// followed by non-space and closes only after non-space and not before a digit,
// so "from $5 to $10" stays text. "\\(" and "\\[" are not math here: in
// Markdown they are escaped brackets, which our own writer uses.
export const equationExtension: TokenizerExtension = {
  name: "equation",
  level: "inline",
  start: (src: string) => {
    const i = src.indexOf("$");
    return i < 0 ? undefined : i;
  },
  tokenizer(src: string) {
    const block = /^\$\$([\s\S]+?)\$\$/.exec(src);
    if (block) return { type: "equation", raw: block[0], display: true, text: block[1] };
    const inline = /^\$(?=\S)([^$]*?\S)\$(?!\d)/.exec(src);
    if (inline) return { type: "equation", raw: inline[0], display: false, text: inline[1] };
    return undefined;
  },
};
