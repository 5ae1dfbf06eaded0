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
    const m = /^==(?!=)([\s\S]*?[^=\s]|[^=\s])==(?:\[\^comment-([0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12})\])?/.exec(src);
    if (!m) return undefined;
    return { type: "highlight", raw: m[0], commentId: m[2] ?? null, tokens: this.lexer.inlineTokens(m[1]) };
  },
};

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
