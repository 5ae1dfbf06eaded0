import { Lexer, Marked, type Token, type Tokens } from "marked";
import { escapeMarkupHtml as esc } from "../render/escape";
import { equationExtension, highlightExtension } from "./markdownInline";
import { normalizeListIndentation } from "./listIndent";
import { pipeTableExtension, type PipeTableToken } from "./markdownTable";

const markdown = new Marked({
  gfm: true,
  breaks: false,
  extensions: [pipeTableExtension, highlightExtension, equationExtension],
});

const BR = /^<br\s*\/?>$/i;

// Character references in addresses and titles are decoded, as in text.
function attrs(list: [string, unknown][]): string {
  return list
    .filter(([, v]) => v != null && v !== "")
    .map(([k, v]) => ` ${k}="${textHtml(String(v))}"`)
    .join("");
}

type AnyToken = Token | Tokens.Generic;

// The lexer leaves character references in text as written; kept unescaped,
// the HTML parser decodes them ("&mdash;" is a dash, not six letters), while
// any other ampersand is escaped and stays literal.
const REFERENCE = /&(?:#[0-9]{1,7}|#[xX][0-9a-fA-F]{1,6}|[A-Za-z][A-Za-z0-9]{1,31});/g;

function textHtml(text: string): string {
  let out = "";
  let last = 0;
  for (const m of text.matchAll(REFERENCE)) {
    out += esc(text.slice(last, m.index)) + m[0];
    last = m.index + m[0].length;
  }
  return out + esc(text.slice(last));
}

function inline(tokens: readonly AnyToken[] | undefined): string {
  return (tokens ?? []).map(inlineToken).join("");
}

/**
 * An image's description as plain text: its escapes resolved, its emphasis
 * dropped. The lexer reads the description once more after resolving its
 * escapes, so "\\[a\\](b)" comes back as a link: a link there is taken as written.
 */
function altText(t: Tokens.Generic): string {
  const plain = (tokens: readonly Tokens.Generic[]): string =>
    tokens
      .map((x) =>
        x.type === "link" ? x.raw : x.tokens ? plain(x.tokens) : x.type === "escape" || x.type === "codespan" || x.type === "text" ? x.text : (x.raw ?? ""),
      )
      .join("");
  if (t.tokens) return plain(t.tokens);
  return String(t.text ?? "").replace(/\\([!-/:-@[-`{-~])/g, "$1");
}

function inlineToken(t: AnyToken): string {
  switch (t.type) {
    case "text":
      // A soft line break inside a paragraph means a space, as it does in HTML.
      return t.tokens ? inline(t.tokens) : textHtml(t.text.replace(/[ \t]*\n[ \t]*/g, " "));
    case "escape":
      return esc(t.text);
    case "strong":
      return `<strong>${inline(t.tokens)}</strong>`;
    case "em":
      return `<em>${inline(t.tokens)}</em>`;
    case "del":
      return `<s>${inline(t.tokens)}</s>`;
    case "codespan":
      return `<code>${esc(t.text)}</code>`;
    case "br":
      return "<br>";
    case "link":
      // Bare-word links only for http(s) URLs; "www." and e-mail autolinks stay text.
      if (t.autolink !== undefined && !/^https?:\/\//i.test(t.raw) && !t.raw.startsWith("<")) return esc(t.raw);
      return `<a${attrs([
        ["href", t.href],
        ["title", t.title],
      ])}>${inline(t.tokens)}</a>`;
    case "image":
      return `<img${attrs([
        ["src", t.href],
        ["alt", altText(t)],
        ["title", t.title],
      ])}>`;
    case "html":
      return BR.test(t.text.trim()) ? "<br>" : esc(t.text.replace(/[ \t]*\n[ \t]*/g, " "));
    case "highlight":
      return t.commentId
        ? `<span class="comment-mark" data-comment-id="${esc(t.commentId)}">${inline(t.tokens)}</span>`
        : `<span class="highlight">${inline(t.tokens)}</span>`;
    case "equation": {
      const tag = t.display ? "equation-block" : "equation-inline";
      return `<${tag}>${esc(t.text)}</${tag}>`;
    }
    default:
      return esc(t.raw ?? "");
  }
}

/**
 * The code block's text: its lines joined by line feeds. The lexer gives a
 * closed fence ending in a blank line one line feed too many, an unclosed one
 * the blank lines after it, and indented code its trailing blank lines.
 */
function codeText(t: Tokens.Generic): string {
  const text: string = t.text ?? "";
  if (t.codeBlockStyle === "indented") return text.replace(/\n+$/, "");
  const lines = (t.raw ?? "").trimEnd().split("\n");
  const closed = lines.length > 1 && /^ {0,3}(`{3,}|~{3,})\s*$/.test(lines[lines.length - 1]);
  return closed ? text.replace(/\n$/, "") : text.replace(/\n+$/, "");
}

const checkboxHtml = (checked: boolean) => (checked ? '<input type="checkbox" disabled checked="">' : '<input type="checkbox" disabled>');

function listItem(item: Tokens.ListItem): string {
  let out = "<li>";
  for (const t of item.tokens as AnyToken[]) {
    if (t.type === "checkbox") out += checkboxHtml(!!t.checked);
    else if (t.type === "paragraph" && t.tokens?.[0]?.type === "checkbox") {
      // A loose task item carries its checkbox inside its first paragraph.
      out += checkboxHtml(!!t.tokens[0].checked) + `<p>${inline(t.tokens.slice(1))}</p>`;
    } else if (t.type === "text") out += inline(t.tokens ?? [{ type: "text", raw: t.text, text: t.text }]);
    else out += block(t, true);
  }
  return out + "</li>";
}

function pipeTable(t: PipeTableToken): string {
  const rows = t.rows.map((cells) => {
    const inner = cells
      .map((c) => {
        const tag = c.header ? "th" : "td";
        return `<${tag}${attrs([["colspan", c.colspan > 1 ? c.colspan : null]])}>${inline(c.tokens)}</${tag}>`;
      })
      .join("");
    return `<tr>${inner}</tr>`;
  });
  return `<table>${rows.join("")}</table>`;
}

/**
 * One block token. `nested` is true inside a quote or list item, where a
 * level-1 heading cannot be the document title and becomes the top heading.
 */
function block(t: AnyToken, nested = false): string {
  switch (t.type) {
    case "space":
    case "def":
      return "";
    case "paragraph":
      return `<p>${inline(t.tokens)}</p>`;
    case "text":
      return `<p>${inline(t.tokens ?? [{ type: "text", raw: t.text, text: t.text }])}</p>`;
    case "heading": {
      // The schema's headings go three levels below the title: h5 and h6
      // become the deepest one rather than fail the whole insert.
      const depth = Math.min(4, nested && t.depth === 1 ? 2 : t.depth);
      return `<h${depth}>${inline(t.tokens)}</h${depth}>`;
    }
    case "blockquote":
      return `<blockquote>${blocks(t.tokens, true)}</blockquote>`;
    case "hr":
      return "<hr>";
    case "list": {
      const items = (t as Tokens.List).items.map(listItem).join("");
      if (!t.ordered) return `<ul>${items}</ul>`;
      const start = typeof t.start === "number" ? t.start : 1;
      return `<ol${attrs([["start", start === 1 ? null : start]])}>${items}</ol>`;
    }
    case "code": {
      const lang = (t.lang ?? "").trim().split(/\s+/)[0];
      return `<pre><code${attrs([["data-lang", lang]])}>${esc(codeText(t))}</code></pre>`;
    }
    case "pipeTable":
      return pipeTable(t as PipeTableToken);
    case "html": {
      const text = t.text.trim();
      // Raw HTML stays text; its line breaks are soft, as in a paragraph.
      return BR.test(text) ? "<br>" : `<p>${esc(text.replace(/[ \t]*\n[ \t]*/g, " "))}</p>`;
    }
    default:
      return t.raw ? `<p>${esc(t.raw.trim())}</p>` : "";
  }
}

function blocks(tokens: readonly AnyToken[] | undefined, nested = false): string {
  return (tokens ?? []).map((t) => block(t, nested)).join("");
}

/** Agent Markdown to the HTML subset that `htmlToContent` reads. */
export function markdownToHtml(source: string): string {
  return blocks(markdown.lexer(normalizeListIndentation(source) + "\n\n"));
}

/** Inline Markdown (no block constructs) to the HTML subset, e.g. for one table cell. */
export function inlineMarkdownToHtml(source: string): string {
  return inline(Lexer.lexInline(source, markdown.defaults));
}
