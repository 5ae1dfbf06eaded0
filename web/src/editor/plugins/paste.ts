// Pasting: rich text from other editors through our own HTML conversion, bare
// addresses as links, everything else through the schema's parser. Clipboard
// HTML is only ever read in an inert document; nothing from it reaches the page.
import { Fragment, type Node as PMNode, Slice } from "prosemirror-model";
import { Plugin, type EditorState } from "prosemirror-state";
import type * as Y from "yjs";
import { docSchema, generateId, getCommentThreads, htmlToContent } from "../../document";
import { IndexedDOMParser } from "./clipboardParser";

export const LINK_SCHEMES = [
  "http:",
  "https:",
  "mailto:",
  "tel:",
  "sms:",
  "blob:",
  "data:",
  "slack:",
  "zoom:",
  "meet:",
  "teams:",
  "skype:",
  "discord:",
  "telegram:",
  "whatsapp:",
  "signal:",
  "twitter:",
  "x:",
  "instagram:",
  "facebook:",
  "linkedin:",
  "tiktok:",
  "youtube:",
  "notion:",
  "obsidian:",
  "evernote:",
  "onenote:",
  "vscode:",
  "github:",
  "gitlab:",
  "itms:",
  "itms-apps:",
  "market:",
  "intent:",
  "spotify:",
  "apple-music:",
  "maps:",
  "geo:",
];

/** A pasted text that is one address to link to, or null. */
export function pastedLink(text: string): string | null {
  const trimmed = text.trim();
  if (!trimmed || /\s/.test(trimmed)) return null;
  let url: URL;
  try {
    url = new URL(trimmed);
  } catch {
    return null;
  }
  if (!LINK_SCHEMES.includes(url.protocol)) return null;
  const hierarchical = url.protocol === "http:" || url.protocol === "https:";
  if (hierarchical ? !url.hostname : !url.hostname && !url.pathname) return null;
  return trimmed;
}

export function isForeignRichHtml(html: string): boolean {
  return html.includes("Apple-interchange-newline") || /type\s*=\s*("checkbox"|'checkbox')/i.test(html);
}

/** Removes meta elements, interchange line breaks and style attributes. */
export function cleanForeignHtml(html: string): string {
  const doc = new DOMParser().parseFromString(html, "text/html");
  doc.querySelectorAll("meta, br.Apple-interchange-newline, script, style").forEach((e) => e.remove());
  doc.querySelectorAll("[style]").forEach((e) => e.removeAttribute("style"));
  return doc.body.innerHTML;
}

/** Addresses that would run script if a browser followed them. */
export function isScriptAddress(href: string): boolean {
  // Browsers ignore control characters and spaces inside a scheme.
  const squeezed = href.replace(/[\u0000-\u0020]/g, "").toLowerCase(); // eslint-disable-line no-control-regex -- control characters are what is removed
  return squeezed.startsWith("javascript:") || squeezed.startsWith("vbscript:");
}

/**
 * Pasted headings get fresh ids when theirs are taken in this document (or
 * repeated in the slice), and comment marks that belong to no thread of this
 * document are dropped, as are links that would run script.
 */
export function adoptPastedSlice(slice: Slice, state: EditorState, knownComment: (id: string) => boolean): Slice {
  const taken = new Set<string>();
  state.doc.descendants((n) => {
    if (n.type === docSchema.nodes.heading && n.attrs.publicId) taken.add(n.attrs.publicId as string);
    return n.isBlock && !n.isTextblock;
  });
  const mapNode = (node: PMNode): PMNode => {
    if (node.isText) {
      if (!node.marks.some((m) => m.type === docSchema.marks.comment || m.type === docSchema.marks.link)) return node;
      const marks = node.marks.filter((m) => {
        if (m.type === docSchema.marks.comment) return knownComment(String(m.attrs.commentId));
        if (m.type === docSchema.marks.link) return !isScriptAddress(String(m.attrs.href));
        return true;
      });
      return marks.length === node.marks.length ? node : node.mark(marks);
    }
    const content = mapFragment(node.content);
    let out = content === node.content ? node : node.copy(content);
    if (node.type === docSchema.nodes.heading) {
      const id = node.attrs.publicId as string | null;
      const fresh = !id || taken.has(id) ? generateId() : id;
      taken.add(fresh);
      if (fresh !== id) out = node.type.create({ ...node.attrs, publicId: fresh }, out.content, node.marks);
    }
    return out;
  };
  // Nodes nothing was dropped from are kept as they are: a large paste is mostly those.
  const mapFragment = (f: Fragment): Fragment => {
    const children: PMNode[] = [];
    let changed = false;
    f.forEach((c) => {
      const mapped = mapNode(c);
      changed ||= mapped !== c;
      children.push(mapped);
    });
    return changed ? Fragment.fromArray(children) : f;
  };
  return new Slice(mapFragment(slice.content), slice.openStart, slice.openEnd);
}

export function pastePlugin(ydoc: Y.Doc | null): Plugin {
  const knownComment = (id: string) => !!ydoc && getCommentThreads(ydoc).has(id);
  return new Plugin({
    props: {
      clipboardParser: IndexedDOMParser.fromSchema(docSchema),
      transformPasted(slice, view) {
        return adoptPastedSlice(slice, view.state, knownComment);
      },
      handlePaste(view, event) {
        const data = event.clipboardData;
        if (!data) return false;
        const html = data.getData("text/html");
        const text = data.getData("text/plain");
        const { state } = view;
        if (html && isForeignRichHtml(html)) {
          try {
            const inTitle = state.selection.$from.parent.type === docSchema.nodes.title;
            const nodes = htmlToContent(cleanForeignHtml(html), docSchema, inTitle);
            if (nodes.length > 0) {
              const slice = adoptPastedSlice(Slice.maxOpen(Fragment.fromArray(nodes)), state, knownComment);
              view.dispatch(state.tr.replaceSelection(slice).scrollIntoView().setMeta("paste", true));
              return true;
            }
          } catch (error) {
            console.warn("[Editor] rich paste failed, pasting normally", error);
          }
        }
        const href = pastedLink(text);
        if (href) {
          const link = docSchema.marks.link.create({ href });
          const { from, to, empty } = state.selection;
          const tr = empty ? state.tr.replaceSelectionWith(docSchema.text(href, [link]), false) : state.tr.addMark(from, to, link);
          view.dispatch(tr.scrollIntoView().setMeta("paste", true));
          return true;
        }
        return false;
      },
    },
  });
}
