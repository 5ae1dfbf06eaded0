// Compact builders for fixtures. Text may carry position markers such as
// "<a>" whose document positions end up in `node.tag`.
import { builders, type MarkBuilder, type NodeBuilder } from "prosemirror-test-builder";
import { commentSchema, docSchema } from "../schema";

const raw = builders(docSchema, {
  t: { nodeType: "title" },
  p: { nodeType: "paragraph" },
  h1: { nodeType: "heading", level: 1 },
  h2: { nodeType: "heading", level: 2 },
  h3: { nodeType: "heading", level: 3 },
  bq: { nodeType: "blockquote" },
  hr: { nodeType: "horizontalRule" },
  pre: { nodeType: "codeBlock" },
  img: { nodeType: "image", src: "https://img.example/a.png" },
  br: { nodeType: "hardBreak" },
  ul: { nodeType: "bulletList" },
  ol: { nodeType: "orderedList" },
  li: { nodeType: "listItem" },
  cb: { nodeType: "checkbox" },
  cbx: { nodeType: "checkbox", checked: true },
  table: { nodeType: "table" },
  tr: { nodeType: "table_row" },
  td: { nodeType: "table_cell" },
  th: { nodeType: "table_header" },
  prompt: { nodeType: "prompt" },
  strong: { markType: "strong" },
  em: { markType: "em" },
  u: { markType: "underline" },
  s: { markType: "strike" },
  code: { markType: "inlineCode" },
  hl: { markType: "highlight" },
  a: { markType: "link", href: "https://example.com" },
  comment: { markType: "comment" },
  spell: { markType: "spellCheck" },
});

type NodeNames =
  "doc" | "t" | "p" | "h1" | "h2" | "h3" | "bq" | "hr" | "pre" | "img" | "br" | "ul" | "ol" | "li" | "cb" | "cbx" | "table" | "tr" | "td" | "th" | "prompt";
type MarkNames = "strong" | "em" | "u" | "s" | "code" | "hl" | "a" | "comment" | "spell";

export const b = raw as unknown as Record<NodeNames, NodeBuilder> & Record<MarkNames, MarkBuilder>;

/** Builders for comment bodies. */
export const cbody = builders(commentSchema, { p: { nodeType: "paragraph" } }) as unknown as Record<"commentRoot" | "p", NodeBuilder>;
