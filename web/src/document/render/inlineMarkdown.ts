import type { Mark, Node as PMNode } from "prosemirror-model";
import { isSafeHref } from "../links/safeHref";
import { markEvents, unsupportedMark } from "./markRuns";
import { escapeInlineText, linkDestination, linkTitle } from "./markdownEscape";

export interface InlineOptions {
  /** Inside a table cell, where "|" ends the cell even in code. */
  table?: boolean;
}

/** Backtick fence and padding for a code span over `text`: longer than any run inside. */
function codeSpan(text: string, table = false): string {
  const longest = Math.max(0, ...(text.match(/`+/g) ?? []).map((r) => r.length));
  const fence = "`".repeat(longest + 1);
  const pad = /^`|`$/.test(text) || /^ .*[^ ].* $/s.test(text) ? " " : "";
  return fence + pad + (table ? text.replace(/\|/g, "\\|") : text) + pad + fence;
}

function delimiters(mark: Mark): [string, string] {
  switch (mark.type.name) {
    // "*" and not "_": only "*" makes emphasis inside a word (un*believ*able).
    case "em":
      return ["*", "*"];
    case "strong":
      return ["**", "**"];
    case "underline":
      return ["", ""];
    case "strike":
      return ["~~", "~~"];
    case "link": {
      if (!isSafeHref(mark.attrs.href)) return ["", ""];
      const title = mark.attrs.title as string | null;
      const dest = linkDestination(mark.attrs.href);
      return ["[", title && title.trim() ? `](${dest} ${linkTitle(title)})` : `](${dest})`];
    }
    case "comment":
      return ["==", `==[^comment-${mark.attrs.commentId}]`];
    case "highlight":
      return ["==", "=="];
    default:
      throw unsupportedMark(mark);
  }
}

const isCode = (node: PMNode) => node.marks.some((m) => m.type.name === "inlineCode");

/**
 * Markdown of a run of text nodes and hard breaks that reads back as the same
 * run: text is escaped where Markdown would see syntax, a hard break is
 * "<br>" (the listing shows a paragraph on one line), and white space at the
 * edge of a mark goes outside its delimiters, where they still parse.
 */
export function convertTextNodesToMarkdown(nodes: readonly PMNode[], options: InlineOptions = {}): string {
  const { opens, closes } = markEvents(nodes);
  let out = "";
  for (let i = 0; i < nodes.length; i++) {
    const node = nodes[i];
    const open = opens[i] ? delimitersOf(opens[i]!, 0) : "";
    const close = closes[i] ? delimitersOf(closes[i]!, 1) : "";
    if (node.type.name === "hardBreak") {
      out += open + "<br>" + close;
      continue;
    }
    if (!node.isText) continue;
    if (isCode(node)) {
      // A code span is written once over its whole run, whatever other marks change inside it.
      if (i > 0 && isCode(nodes[i - 1])) {
        out += open + close;
        continue;
      }
      let text = "";
      for (let j = i; j < nodes.length && nodes[j].isText && isCode(nodes[j]); j++) text += nodes[j].text;
      out += open + codeSpan(text, options.table) + close;
      continue;
    }
    let text = escapeInlineText(node.text ?? "", out === "" && open === "", options.table);
    let lead = "";
    let trail = "";
    if (open) {
      lead = /^\s*/.exec(text)![0];
      text = text.slice(lead.length);
    }
    if (close) {
      const kept = text.trimEnd();
      trail = text.slice(kept.length);
      text = kept;
    }
    out += lead + open + text + close + trail;
  }
  return keepEdgeSpace(out);
}

function delimitersOf(marks: readonly Mark[], side: 0 | 1): string {
  let out = "";
  for (const m of marks) if (m.type.name !== "inlineCode") out += delimiters(m)[side];
  return out;
}

const SPACE_REFERENCE: Record<string, string> = { " ": "&#32;", "\t": "&#9;" };

/** Markdown drops white space at the edges of a block; written as a reference, it stays. */
function keepEdgeSpace(md: string): string {
  const first = md[0];
  if (first === " " || first === "\t") md = SPACE_REFERENCE[first] + md.slice(1);
  const last = md[md.length - 1];
  if ((last === " " || last === "\t") && md[md.length - 2] !== "\\") md = md.slice(0, -1) + SPACE_REFERENCE[last];
  return md;
}
