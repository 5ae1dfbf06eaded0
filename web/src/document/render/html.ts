import type { Mark, Node as PMNode } from "prosemirror-model";
import { isSafeHref } from "../links/safeHref";
import { escapeRenderedHtml as esc } from "./escape";
import { inlineNodes, markEvents, unsupportedMark } from "./markRuns";

const nonBlank = (s: unknown): s is string => typeof s === "string" && s.trim() !== "";

/** "<tag a="v">", leaving out attributes whose value is empty. */
function openTag(tag: string, attrs: [string, unknown][] = []): string {
  const written = attrs
    .filter(([, v]) => v != null && String(v) !== "")
    .map(([k, v]) => ` ${k}="${esc(String(v))}"`)
    .join("");
  return `<${tag}${written}>`;
}

function markTags(mark: Mark): [string, string] {
  switch (mark.type.name) {
    case "em":
      return ["<em>", "</em>"];
    case "strong":
      return ["<strong>", "</strong>"];
    case "underline":
      return ["<u>", "</u>"];
    case "strike":
      return ["<s>", "</s>"];
    case "inlineCode":
      return ["<code>", "</code>"];
    case "link": {
      // An address of another scheme is not written: its text stands alone.
      if (!isSafeHref(mark.attrs.href)) return ["", ""];
      const title = nonBlank(mark.attrs.title) ? mark.attrs.title : null;
      return [
        openTag("a", [
          ["href", mark.attrs.href],
          ["title", title],
        ]),
        "</a>",
      ];
    }
    case "comment":
      return [
        openTag("span", [
          ["class", "comment"],
          ["data-comment-id", mark.attrs.commentId],
        ]),
        "</span>",
      ];
    case "highlight":
      return ["<mark>", "</mark>"];
    default:
      throw unsupportedMark(mark);
  }
}

/** HTML of a run of text nodes and hard breaks. */
function convertTextNodesToHTML(nodes: readonly PMNode[]): string {
  const { opens, closes } = markEvents(nodes);
  let out = "";
  for (let i = 0; i < nodes.length; i++) {
    for (const m of opens[i] ?? []) out += markTags(m)[0];
    const node = nodes[i];
    if (node.isText) out += esc(node.text ?? "");
    else if (node.type.name === "hardBreak") out += "<br>";
    for (const m of closes[i] ?? []) out += markTags(m)[1];
  }
  return out;
}

function indent(text: string): string {
  return text
    .split("\n")
    .map((line) => "  " + line)
    .join("\n");
}

function container(open: string, close: string, inner: string[]): string {
  return [open, ...inner.map(indent), close].join("\n");
}

function childrenHtml(node: PMNode): string[] {
  const out: string[] = [];
  node.forEach((child) => out.push(blockToHTML(child)));
  return out;
}

/** An item: checkbox and first paragraph on the first line, every further child on indented lines. */
function listItemHTML(item: PMNode): string {
  const children: PMNode[] = [];
  item.forEach((child) => children.push(child));
  let head = "";
  let i = 0;
  if (children[0]?.type.name === "checkbox") head += blockToHTML(children[i++]);
  if (i < children.length) head += blockToHTML(children[i++]);
  const rest = children.slice(i).map((child) => indent(blockToHTML(child)));
  return rest.length ? [`<li>${head}`, ...rest, "</li>"].join("\n") : `<li>${head}</li>`;
}

function cellHTML(cell: PMNode): string {
  const tag = cell.type.name === "table_header" ? "th" : "td";
  const inner = childrenHtml(cell);
  if (inner.length <= 1) return `<${tag}>${inner.join("")}</${tag}>`;
  return container(`<${tag}>`, `</${tag}>`, inner);
}

/** HTML of one block (or of a whole document / comment body, blocks separated by a blank line). */
export function blockToHTML(node: PMNode): string {
  switch (node.type.name) {
    case "doc":
    case "commentRoot":
      return childrenHtml(node).join("\n\n");
    case "title":
      return `<h1>${convertTextNodesToHTML(inlineNodes(node))}</h1>`;
    case "heading": {
      const tag = `h${node.attrs.level + 1}`;
      return `<${tag}>${esc(node.textContent)}</${tag}>`;
    }
    case "paragraph":
      return `<p>${convertTextNodesToHTML(inlineNodes(node))}</p>`;
    case "blockquote":
      return container("<blockquote>", "</blockquote>", childrenHtml(node));
    case "prompt":
      return container('<div class="prompt">', "</div>", childrenHtml(node));
    case "codeBlock":
      return container("<pre>", "</pre>", [`${openTag("code", [["data-lang", node.attrs.language]])}${esc(node.textContent)}</code>`]);
    case "bulletList":
      return container("<ul>", "</ul>", childrenHtml(node));
    case "orderedList":
      return container(openTag("ol", [["start", node.attrs.order]]), "</ol>", childrenHtml(node));
    case "listItem":
      return listItemHTML(node);
    case "table":
      return container("<table>", "</table>", childrenHtml(node));
    case "table_row":
      return container("<tr>", "</tr>", childrenHtml(node));
    case "table_cell":
    case "table_header":
      return cellHTML(node);
    case "horizontalRule":
      return "<hr>";
    case "hardBreak":
      return "<br>";
    case "checkbox":
      return node.attrs.checked ? '<input type="checkbox" checked>' : '<input type="checkbox">';
    case "image": {
      const { src, alt, title } = node.attrs;
      const t = nonBlank(title) && nonBlank(alt) ? ` title="${esc(title)}"` : "";
      return `<img src="${esc(src ?? "")}" alt="${esc(alt ?? "")}"${t}>`;
    }
    case "text":
      return convertTextNodesToHTML([node]);
    default:
      return esc(node.textContent);
  }
}

/** The framework's JSON form of a tree, without indentation. */
export function toJSONText(node: PMNode): string {
  return JSON.stringify(node.toJSON());
}
