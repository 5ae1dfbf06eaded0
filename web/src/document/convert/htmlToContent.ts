import { parseFragment } from "parse5";
import type { Attrs, Mark, Node as PMNode, NodeType, Schema } from "prosemirror-model";
import { isSafeHref } from "../links/safeHref";
import { checkElement, checkTitleRule, HIGHLIGHT_CLASS } from "./elementRules";
import { allText, attr, classes, isElement, isText, supportedElements, type P5Element, type P5Node, type P5Parent } from "./html5";

export { supportedElements } from "./html5";

const MARK_TAGS = new Set(["em", "i", "strong", "b", "u", "s", "code", "a", "span"]);
const TRANSPARENT = new Set(["tbody", "thead", "tfoot"]);

type Result = PMNode | PMNode[] | null;

class Converter {
  private readonly supported: string[];

  constructor(private readonly schema: Schema) {
    this.supported = supportedElements(schema);
  }

  /** Converts children in order, splicing list results and dropping nulls. */
  children(parent: P5Parent, marks: readonly Mark[], inline: boolean): PMNode[] {
    const out: PMNode[] = [];
    for (const child of parent.childNodes) {
      const r = this.convert(child, marks, inline);
      if (Array.isArray(r)) out.push(...r);
      else if (r) out.push(r);
    }
    return out;
  }

  convert(n: P5Node, marks: readonly Mark[], inline: boolean): Result {
    if (isText(n)) {
      if (n.value === "" || (!inline && n.value.trim() === "")) return null;
      return this.schema.text(n.value, marks);
    }
    if (!isElement(n)) return null; // comments, doctypes
    const tag = n.tagName;
    if (TRANSPARENT.has(tag)) return this.children(n, marks, inline);
    checkElement(n, this.supported);
    if (MARK_TAGS.has(tag)) {
      const mark = this.markFor(n);
      return this.children(n, mark ? mark.addToSet(marks) : marks, true);
    }
    return this.block(n, marks);
  }

  private markFor(el: P5Element): Mark | null {
    const m = this.schema.marks;
    switch (el.tagName) {
      case "em":
      case "i":
        return m.em.create();
      case "strong":
      case "b":
        return m.strong.create();
      case "u":
        return m.underline.create();
      case "s":
        return m.strike.create();
      case "code":
        return m.inlineCode.create();
      case "a": {
        const href = attr(el, "href");
        return isSafeHref(href) ? m.link.create({ href, title: attr(el, "title") }) : null;
      }
      default: {
        const cls = classes(el);
        if (cls.some((c) => c.includes("comment-mark"))) return m.comment.create({ commentId: attr(el, "data-comment-id") });
        if (cls.some((c) => c.includes("spell-check"))) return m.spellCheck.create({ rec: attr(el, "data-spell-check-rec") });
        const hl = cls.find((c) => HIGHLIGHT_CLASS.test(c))!;
        return m.highlight.create({ color: hl.startsWith("highlight-") ? hl.slice("highlight-".length) : "yellow" });
      }
    }
  }

  /** Wraps each run of consecutive inline nodes into a paragraph. */
  wrapInline(nodes: PMNode[]): PMNode[] {
    const out: PMNode[] = [];
    let run: PMNode[] = [];
    const flush = () => {
      if (run.length) out.push(this.schema.nodes.paragraph.createChecked(null, run));
      run = [];
    };
    for (const node of nodes) {
      if (node.isInline) run.push(node);
      else {
        flush();
        out.push(node);
      }
    }
    flush();
    return out;
  }

  /**
   * A textblock of `type` over inline children. An image is a block in this
   * schema, so an image inside a sentence splits the block around it: text
   * before, the image, text after (a paragraph, for text after an image in a
   * title or heading).
   */
  private textblock(type: NodeType, attrs: Attrs | null, kids: PMNode[]): PMNode | PMNode[] {
    if (kids.every((k) => k.isInline)) return type.createChecked(attrs, kids);
    const out: PMNode[] = [];
    let run: PMNode[] = [];
    const flush = (force = false) => {
      if (run.length || force) out.push((out.length ? this.schema.nodes.paragraph : type).createChecked(out.length ? null : attrs, run));
      run = [];
    };
    for (const kid of kids) {
      if (kid.isInline) run.push(kid);
      else {
        // Only a title or heading keeps an empty first part: its text may be
        // nothing but the image, and the title line must stay a title.
        if (!out.length && type !== this.schema.nodes.paragraph) flush(true);
        else flush();
        out.push(kid);
      }
    }
    flush();
    return out;
  }

  /** Blocks of a quote or prompt; one that would be empty holds an empty paragraph (an empty ">"). */
  private containerContent(el: P5Element, marks: readonly Mark[]): PMNode[] {
    const kids = this.wrapInline(this.children(el, marks, false));
    return kids.length ? kids : [this.schema.nodes.paragraph.create()];
  }

  private block(el: P5Element, marks: readonly Mark[]): Result {
    const n = this.schema.nodes;
    const inlineKids = () => this.children(el, marks, true);
    switch (el.tagName) {
      case "p":
        return this.textblock(n.paragraph, null, inlineKids());
      case "h1":
        return this.textblock(n.title, null, inlineKids());
      case "h2":
      case "h3":
      case "h4":
        return this.textblock(n.heading, { level: Number(el.tagName[1]) - 1 }, inlineKids());
      case "blockquote":
        return n.blockquote.createChecked(null, this.containerContent(el, marks));
      case "div":
        return n.prompt.createChecked({ title: attr(el, "data-title") }, this.containerContent(el, marks));
      case "pre": {
        const code = el.childNodes.find((c): c is P5Element => isElement(c) && c.tagName === "code");
        const text = allText(el);
        return n.codeBlock.create({ language: (code && attr(code, "data-lang")) || null }, text ? this.schema.text(text) : null);
      }
      case "hr":
        return n.horizontalRule.create();
      case "br":
        // Marks on a break mean nothing and the shared document does not keep
        // them: with them, the open editor's tree would differ from the stored one.
        return n.hardBreak.create();
      case "ul":
        return this.list(el, marks, null);
      case "ol": {
        const start = parseInt(attr(el, "start") ?? "", 10);
        return this.list(el, marks, Number.isNaN(start) ? 1 : start);
      }
      case "img": {
        const src = attr(el, "src") ?? "";
        return n.image.create({ src, alt: attr(el, "alt"), title: attr(el, "title"), loaded: src.startsWith("local://") });
      }
      case "input": {
        const checked = attr(el, "checked");
        return n.checkbox.create({ checked: checked === "" || checked === "true" });
      }
      case "li":
        return this.listItem(el, marks);
      case "table":
        return n.table.createChecked(null, this.children(el, marks, false));
      case "tr":
        return n.table_row.createChecked(null, this.children(el, marks, false));
      case "td":
      case "th":
        return this.cell(el, marks);
      default:
        return null;
    }
  }

  /**
   * A list of the converted items. A block an item cannot hold comes back
   * from the item right after it; the list is then split around that block
   * (an ordered list's second part keeps counting), so nothing is dropped.
   */
  private list(el: P5Element, marks: readonly Mark[], order: number | null): PMNode[] {
    const n = this.schema.nodes;
    const type = order === null ? n.bulletList : n.orderedList;
    const results = this.children(el, marks, false);
    if (results.length === 0) return [type.createChecked(order === null ? null : { order }, [])];
    const out: PMNode[] = [];
    let items: PMNode[] = [];
    let next = order ?? 1;
    const close = () => {
      if (items.length) out.push(type.createChecked(order === null ? null : { order: next }, items));
      next += items.length;
      items = [];
    };
    for (const node of this.wrapInline(results)) {
      if (node.type === n.listItem) items.push(node);
      else {
        close();
        out.push(node);
      }
    }
    close();
    return out;
  }

  /**
   * A list item holds an optional checkbox, paragraphs and then one list.
   * The first blocks that fit go in; from the first block that does not (code,
   * a quote, a heading, a paragraph after the list, a second list), the rest
   * is returned after the item, in order.
   */
  private listItem(el: P5Element, marks: readonly Mark[]): PMNode[] {
    const n = this.schema.nodes;
    const content: PMNode[] = [];
    let checkboxSeen = false;
    const rest: PMNode[] = [];
    for (const child of el.childNodes) {
      if (!checkboxSeen && isElement(child) && child.tagName === "input") {
        const box = this.convert(child, marks, false);
        if (box && !Array.isArray(box) && box.type === n.checkbox) {
          content.push(box);
          checkboxSeen = true;
          continue;
        }
      }
      const r = this.convert(child, marks, false);
      if (Array.isArray(r)) rest.push(...r);
      else if (r) rest.push(r);
    }
    let hasParagraph = false;
    let listSeen = false;
    const after: PMNode[] = [];
    for (const node of this.wrapInline(rest)) {
      const isList = node.type === n.bulletList || node.type === n.orderedList;
      const fits = after.length === 0 && !listSeen && (isList || node.type === n.paragraph);
      if (!fits) after.push(node);
      else {
        content.push(node);
        if (isList) listSeen = true;
        else hasParagraph = true;
      }
    }
    if (!hasParagraph && !listSeen) {
      // An item that held only blocks it cannot keep is not made up.
      if (!checkboxSeen && after.length) return after;
      content.push(n.paragraph.create());
    } else if (checkboxSeen && !hasParagraph) {
      content.splice(1, 0, n.paragraph.create());
    }
    return [n.listItem.createChecked(null, content), ...after];
  }

  private cell(el: P5Element, marks: readonly Mark[]): PMNode {
    const n = this.schema.nodes;
    const type = el.tagName === "th" ? n.table_header : n.table_cell;
    const kids = this.children(el, marks, false);
    const attrs = {
      colspan: parseInt(attr(el, "colspan") ?? "", 10) || 1,
      rowspan: parseInt(attr(el, "rowspan") ?? "", 10) || 1,
    };
    if (kids.length === 0) return type.createChecked(attrs, n.paragraph.create());
    return type.createChecked(attrs, this.wrapInline(kids));
  }
}

/** A `p` holding nothing but an `img` is a block image, not a paragraph. */
function loneImage(n: P5Node): P5Node {
  if (!isElement(n) || n.tagName !== "p") return n;
  const kids = n.childNodes.filter((c) => !(isText(c) && c.value.trim() === ""));
  return kids.length === 1 && isElement(kids[0]) && kids[0].tagName === "img" ? kids[0] : n;
}

/**
 * Converts the HTML subset into nodes of `schema`. Throws an Error with the
 * user-facing message when the markup uses anything outside the subset or
 * breaks the title rule (document schema only).
 */
export function htmlToContent(html: string, schema: Schema, firstLine: boolean): PMNode[] {
  const fragment = parseFragment(html);
  const conv = new Converter(schema);
  const results: PMNode[] = [];
  for (const child of fragment.childNodes) {
    const r = conv.convert(loneImage(child), [], false);
    if (Array.isArray(r)) results.push(...r);
    else if (r) results.push(r);
  }
  const nodes = conv.wrapInline(results);
  if (schema.topNodeType.name === "doc") checkTitleRule(nodes, firstLine);
  return nodes;
}
