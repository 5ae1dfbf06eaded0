// Small helpers over parse5's default tree, and the element list derived from the schema.
import type { DefaultTreeAdapterMap } from "parse5";
import type { Schema } from "prosemirror-model";

export type P5Node = DefaultTreeAdapterMap["childNode"];
export type P5Element = DefaultTreeAdapterMap["element"];
export type P5Parent = DefaultTreeAdapterMap["parentNode"];

/** Tag names the schema's parse rules accept: node tags first, then mark tags not already taken, sorted. */
export function supportedElements(schema: Schema): string[] {
  const tagOf = (rule: { tag?: string }) => (rule.tag ? /^[a-z0-9]+/i.exec(rule.tag)?.[0]?.toLowerCase() : undefined);
  const nodeTags = Object.values(schema.nodes).flatMap((t) => (t.spec.parseDOM ?? []).map(tagOf));
  const markTags = Object.values(schema.marks).flatMap((t) => (t.spec.parseDOM ?? []).map(tagOf));
  const tags: string[] = [];
  for (const tag of [...nodeTags, ...markTags]) if (tag && !tags.includes(tag)) tags.push(tag);
  return tags.sort();
}

export function attr(el: P5Element, name: string): string | null {
  const a = el.attrs.find((x) => x.name === name);
  return a ? a.value : null;
}

export function classes(el: P5Element): string[] {
  return (attr(el, "class") ?? "").split(/\s+/).filter(Boolean);
}

export function isElement(n: P5Node): n is P5Element {
  return "tagName" in n;
}

export function isText(n: P5Node): n is DefaultTreeAdapterMap["textNode"] {
  return n.nodeName === "#text";
}

export function allText(n: P5Node | P5Parent): string {
  if (isText(n as P5Node)) return (n as DefaultTreeAdapterMap["textNode"]).value;
  const kids = "childNodes" in n ? n.childNodes : [];
  return kids.map((c) => allText(c)).join("");
}
