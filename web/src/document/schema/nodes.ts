import type { DOMOutputSpec, Node as PMNode, NodeSpec } from "prosemirror-model";
import { imageAspectRatio, imageWidth, validateAspectRatio, validateWidth } from "./imageAttrs";

// Declaration order matters: ProseMirror picks the first matching node type
// when it has to fill content, and renderers iterate in this order.

function imageAttrsFromDom(dom: HTMLElement) {
  const aspect = /aspect-ratio:\s*([^;]+)/.exec(dom.getAttribute("style") ?? "");
  return {
    src: dom.getAttribute("src"),
    loaded: !dom.classList.contains("loading"),
    title: dom.getAttribute("title"),
    alt: dom.getAttribute("alt"),
    width: imageWidth(dom.getAttribute("width")),
    aspectRatio: aspect ? imageAspectRatio(aspect[1]) : null,
    imageId: dom.getAttribute("data-image-id"),
  };
}

function cellAttrsFromDom(dom: HTMLElement) {
  const widthAttr = dom.getAttribute("data-colwidth");
  const widths = widthAttr && /^\d+(,\d+)*$/.test(widthAttr) ? widthAttr.split(",").map(Number) : null;
  return {
    colspan: Number(dom.getAttribute("colspan") || 1),
    rowspan: Number(dom.getAttribute("rowspan") || 1),
    colwidth: widths,
  };
}

function cellDomAttrs(node: PMNode): Record<string, string> {
  const out: Record<string, string> = {};
  if (node.attrs.colspan !== 1) out.colspan = String(node.attrs.colspan);
  if (node.attrs.rowspan !== 1) out.rowspan = String(node.attrs.rowspan);
  if (node.attrs.colwidth) out["data-colwidth"] = (node.attrs.colwidth as number[]).join(",");
  return out;
}

const cellAttrs = {
  colspan: { default: 1 },
  rowspan: { default: 1 },
  colwidth: { default: null },
};

// The prompt header is drawn as "<name>" … "</name>" around the content.
// Pasted back, the header text still carries those brackets; strip them so a
// copy/paste round trip does not grow the title by one pair each time.
function promptTitleFromDom(dom: HTMLElement): string | null {
  const text = dom.querySelector(".prompt-title")?.textContent;
  if (text == null) return null;
  const m = /^<(.*)>$/s.exec(text);
  return m ? m[1] : text;
}

export const nodeSpecs: Record<string, NodeSpec> = {
  doc: {
    content: "title block+",
    attrs: { publicID: { default: null, validate: "string|null" } },
  },
  commentRoot: {
    content: "block*",
  },
  title: {
    content: "inline*",
    group: "title",
    defining: true,
    attrs: {
      textContentHash: { default: null, validate: "string|number|null" },
      spellCheckId: { default: null },
    },
    parseDOM: [{ tag: "h1" }],
    toDOM: (): DOMOutputSpec => ["h1", 0],
  },
  paragraph: {
    content: "inline*",
    group: "block",
    attrs: { textContentHash: { default: "AAA" }, spellCheckId: { default: null } },
    parseDOM: [{ tag: "p" }],
    toDOM: (): DOMOutputSpec => ["p", 0],
  },
  prompt: {
    content: "block+",
    group: "block",
    defining: true,
    attrs: { title: { default: null, validate: "string|null" } },
    parseDOM: [
      {
        tag: "div.prompt",
        contentElement: (dom) => (dom as HTMLElement).querySelector(".prompt-content") ?? (dom as HTMLElement),
        getAttrs: (dom) => ({ title: promptTitleFromDom(dom as HTMLElement) }),
      },
    ],
    toDOM: (node): DOMOutputSpec => {
      if (node.attrs.title == null) return ["div", { class: "prompt" }, 0];
      return [
        "div",
        { class: "prompt" },
        ["span", { class: "prompt-title prompt-title-start", contenteditable: "false" }, `<${node.attrs.title}>`],
        ["div", { class: "prompt-content" }, 0],
        ["span", { class: "prompt-title prompt-title-end", contenteditable: "false" }, `</${node.attrs.title}>`],
      ];
    },
  },
  blockquote: {
    content: "block+",
    group: "block",
    defining: true,
    parseDOM: [{ tag: "blockquote" }],
    toDOM: (): DOMOutputSpec => ["blockquote", 0],
  },
  horizontalRule: {
    group: "block",
    parseDOM: [{ tag: "hr" }],
    toDOM: (): DOMOutputSpec => ["hr"],
  },
  heading: {
    content: "inline*",
    group: "block",
    defining: true,
    attrs: {
      level: { default: 1, validate: "number" },
      publicId: { default: null },
      textContentHash: { default: null },
      spellCheckId: { default: null },
    },
    parseDOM: [2, 3, 4].map((h) => ({
      tag: `h${h}`,
      getAttrs: (dom: HTMLElement) => ({ level: h - 1, publicId: dom.getAttribute("id") || null }),
    })),
    toDOM: (node): DOMOutputSpec => [`h${node.attrs.level + 1}`, node.attrs.publicId ? { id: node.attrs.publicId } : {}, 0],
  },
  codeBlock: {
    content: "text*",
    marks: "comment strong underline strike highlight",
    group: "block",
    code: true,
    defining: true,
    attrs: { language: { default: null } },
    parseDOM: [
      {
        tag: "pre",
        preserveWhitespace: "full",
        getAttrs: (dom) => {
          const el = dom as HTMLElement;
          const lang = el.getAttribute("data-lang") ?? el.querySelector("code")?.getAttribute("data-lang");
          return { language: lang || null };
        },
      },
    ],
    toDOM: (node): DOMOutputSpec => ["pre", ["code", node.attrs.language ? { "data-lang": node.attrs.language } : {}, 0]],
  },
  text: {
    group: "inline",
  },
  hardBreak: {
    inline: true,
    group: "inline",
    selectable: false,
    parseDOM: [{ tag: "br" }],
    toDOM: (): DOMOutputSpec => ["br"],
  },
  image: {
    group: "block",
    inline: false,
    draggable: true,
    attrs: {
      src: { validate: "string" },
      loaded: { default: false, validate: "boolean" },
      alt: { default: null, validate: "string|null" },
      title: { default: null, validate: "string|null" },
      aspectRatio: { default: null, validate: validateAspectRatio },
      width: { default: null, validate: validateWidth },
      imageId: { default: null, validate: "string|null" },
    },
    parseDOM: [{ tag: "img[src]", getAttrs: (dom) => imageAttrsFromDom(dom as HTMLElement) }],
    toDOM: (node): DOMOutputSpec => {
      const a = node.attrs;
      const out: Record<string, string> = { src: a.src };
      if (a.alt != null) out.alt = a.alt;
      if (a.title != null) out.title = a.title;
      const width = imageWidth(a.width);
      const ratio = imageAspectRatio(a.aspectRatio);
      if (width != null) out.width = String(width);
      if (!a.loaded) out.class = "loading";
      if (ratio != null) out.style = `aspect-ratio: ${ratio}`;
      if (a.imageId != null) out["data-image-id"] = a.imageId;
      return ["img", out];
    },
  },
  orderedList: {
    content: "listItemGroup+",
    group: "block",
    attrs: { order: { default: 1, validate: "number" } },
    parseDOM: [
      {
        tag: "ol",
        getAttrs: (dom) => {
          const start = (dom as HTMLElement).getAttribute("start");
          return { order: start ? parseInt(start, 10) || 1 : 1 };
        },
      },
    ],
    toDOM: (node): DOMOutputSpec => (node.attrs.order === 1 ? ["ol", 0] : ["ol", { start: String(node.attrs.order) }, 0]),
  },
  bulletList: {
    content: "listItemGroup+",
    group: "block",
    parseDOM: [{ tag: "ul" }],
    toDOM: (): DOMOutputSpec => ["ul", 0],
  },
  checkbox: {
    atom: true,
    selectable: false,
    attrs: { checked: { default: false, validate: "boolean" } },
    parseDOM: [
      {
        tag: "input",
        getAttrs: (dom) => {
          const el = dom as HTMLElement;
          if ((el.getAttribute("type") ?? "").toLowerCase() !== "checkbox") return false;
          return { checked: el.hasAttribute("checked") };
        },
      },
    ],
    toDOM: (node): DOMOutputSpec => ["input", node.attrs.checked ? { type: "checkbox", checked: "" } : { type: "checkbox" }],
  },
  listItem: {
    content: "(checkbox? paragraph+)? (orderedList | bulletList)?",
    group: "listItemGroup",
    defining: true,
    parseDOM: [{ tag: "li" }],
    toDOM: (): DOMOutputSpec => ["li", 0],
  },
  table: {
    content: "table_row+",
    group: "block",
    isolating: true,
    tableRole: "table",
    parseDOM: [{ tag: "table" }],
    toDOM: (): DOMOutputSpec => ["table", ["tbody", 0]],
  },
  table_row: {
    content: "(table_cell | table_header)*",
    tableRole: "row",
    parseDOM: [{ tag: "tr" }],
    toDOM: (): DOMOutputSpec => ["tr", 0],
  },
  table_cell: {
    content: "block+",
    isolating: true,
    tableRole: "cell",
    attrs: cellAttrs,
    parseDOM: [{ tag: "td", getAttrs: (dom) => cellAttrsFromDom(dom as HTMLElement) }],
    toDOM: (node): DOMOutputSpec => ["td", cellDomAttrs(node), 0],
  },
  table_header: {
    content: "block+",
    isolating: true,
    tableRole: "header_cell",
    attrs: cellAttrs,
    parseDOM: [{ tag: "th", getAttrs: (dom) => cellAttrsFromDom(dom as HTMLElement) }],
    toDOM: (node): DOMOutputSpec => ["th", cellDomAttrs(node), 0],
  },
};
