// Compact builders for fixtures. Text may carry position markers such as
// "<a>" whose document positions end up in `node.tag`.
import { builders } from "prosemirror-test-builder";
import { commentSchema, docSchema } from "../schema";

export const b = builders(docSchema, {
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

export const cb_ = builders(commentSchema, {
  p: { nodeType: "paragraph" },
  strong: { markType: "strong" },
});
