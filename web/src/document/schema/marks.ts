import type { DOMOutputSpec, Mark, MarkSpec } from "prosemirror-model";
import { isSafeHref } from "../links/safeHref";

const HIGHLIGHT_COLORS = ["yellow", "green", "blue", "purple", "red"] as const;
type HighlightColor = (typeof HIGHLIGHT_COLORS)[number];

// Colours written by an older palette as `data-highlight-color` on a bare
// `span.highlight`; every other value falls back to yellow.
const LEGACY_HIGHLIGHT_HEX: Record<string, HighlightColor> = {
  "#b5dcaf": "green",
  "#cee86a": "green",
  "#e2f2a6": "green",
  "#ffe9e7": "red",
  "#ffd2cd": "red",
  "#ffbfb5": "red",
  "#e8eef6": "blue",
  "#d2deed": "blue",
  "#d6e8fa": "blue",
  "#f1ebfb": "purple",
  "#e3d7f7": "purple",
  "#d8c3ff": "purple",
};

function validateHighlightColor(value: unknown): void {
  if (!(HIGHLIGHT_COLORS as readonly unknown[]).includes(value)) throw new Error(`Invalid color: ${value}`);
}

function highlightColorFromDom(dom: HTMLElement): { color: string } {
  for (const cls of Array.from(dom.classList)) {
    const m = /^highlight-(\w+)$/.exec(cls);
    if (m) {
      // "amber" is the palette's name for the yellow swatch; taking it
      // literally would make pasting such a span throw.
      return { color: m[1] === "amber" ? "yellow" : m[1] };
    }
  }
  const hex = (dom.getAttribute("data-highlight-color") ?? "").toLowerCase();
  return { color: LEGACY_HIGHLIGHT_HEX[hex] ?? "yellow" };
}

function isBoldWeight(value: string): boolean {
  if (value === "bold" || value === "bolder") return true;
  return /^\d+$/.test(value) && Number(value) >= 500;
}

export const markSpecs: Record<string, MarkSpec> = {
  spellCheck: {
    attrs: { rec: { default: null } },
    inclusive: false,
    parseDOM: [{ tag: "span.spell-check", getAttrs: (dom) => ({ rec: (dom as HTMLElement).getAttribute("data-spell-check-rec") }) }],
    toDOM: (mark: Mark): DOMOutputSpec => ["span", { "class": "spell-check", "data-spell-check-rec": mark.attrs.rec ?? "" }, 0],
  },
  inlineCode: {
    inclusive: false,
    parseDOM: [{ tag: "code" }],
    toDOM: (): DOMOutputSpec => ["code", 0],
  },
  comment: {
    attrs: { commentId: { default: null } },
    parseDOM: [{ tag: "span.comment-mark", getAttrs: (dom) => ({ commentId: (dom as HTMLElement).getAttribute("data-comment-id") }) }],
    toDOM: (mark: Mark): DOMOutputSpec => ["span", { "class": "comment-mark", "data-comment-id": mark.attrs.commentId ?? "" }, 0],
  },
  link: {
    attrs: { href: { validate: "string" }, title: { default: null } },
    inclusive: false,
    parseDOM: [
      {
        tag: "a[href]",
        // A pasted link of another scheme keeps its text and loses its address.
        getAttrs: (dom) => {
          const href = (dom as HTMLElement).getAttribute("href");
          return isSafeHref(href) ? { href, title: (dom as HTMLElement).getAttribute("title") } : false;
        },
      },
    ],
    toDOM: (mark: Mark): DOMOutputSpec => {
      // A link of another scheme that reached the document some other way is drawn without its address.
      if (!isSafeHref(mark.attrs.href)) return ["a", 0];
      return ["a", mark.attrs.title ? { href: mark.attrs.href, title: mark.attrs.title } : { href: mark.attrs.href }, 0];
    },
  },
  em: {
    parseDOM: [{ tag: "i" }, { tag: "em" }, { style: "font-style=italic" }, { style: "font-style=normal", clearMark: (m) => m.type.name === "em" }],
    toDOM: (): DOMOutputSpec => ["em", 0],
  },
  strong: {
    parseDOM: [
      { tag: "strong" },
      // Some editors wrap whole documents in <b style="font-weight: normal">.
      { tag: "b", getAttrs: (dom) => (dom as HTMLElement).style.fontWeight !== "normal" && null },
      { style: "font-weight=400", clearMark: (m) => m.type.name === "strong" },
      { style: "font-weight", getAttrs: (value) => isBoldWeight(String(value)) && null },
    ],
    toDOM: (): DOMOutputSpec => ["strong", 0],
  },
  underline: {
    parseDOM: [{ tag: "u" }, { style: "text-decoration", getAttrs: (value) => String(value).includes("underline") && null }],
    toDOM: (): DOMOutputSpec => ["u", 0],
  },
  strike: {
    parseDOM: [{ tag: "s" }, { style: "text-decoration", getAttrs: (value) => String(value).includes("line-through") && null }],
    toDOM: (): DOMOutputSpec => ["s", 0],
  },
  highlight: {
    attrs: { color: { default: "yellow", validate: validateHighlightColor } },
    // `highlight-yellow` is what toDOM writes, so it must parse back too.
    parseDOM: ["highlight", "highlight-amber", ...HIGHLIGHT_COLORS.map((c) => `highlight-${c}`)].map((cls) => ({
      tag: `span.${cls}`,
      getAttrs: (dom: HTMLElement) => highlightColorFromDom(dom),
    })),
    toDOM: (mark: Mark): DOMOutputSpec => ["span", { class: `highlight-${mark.attrs.color}` }, 0],
  },
};
