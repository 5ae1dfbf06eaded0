// What the HTML subset refuses, with the messages the agent reads.
import type { Node as PMNode } from "prosemirror-model";
import { attr, classes, type P5Element } from "./html5";

export const HIGHLIGHT_CLASS = /^highlight(-\w+)?$/;

// The document has no math; the agent is told what it can write instead.
const MATH_INSTEAD = "Math is not supported: write the formula as inline code (`x^2`) or as text, escaping each dollar sign as \\$.";

/** Throws when an element is outside the subset the schema reads. */
export function checkElement(el: P5Element, supported: readonly string[]): void {
  const tag = el.tagName;
  if (tag === "equation-inline" || tag === "equation-block") {
    throw new Error(`Unsupported HTML element: <${tag}>. ${MATH_INSTEAD}`);
  }
  if (!supported.includes(tag)) {
    throw new Error(`Unsupported HTML element: <${tag}>. Supported elements are: ${supported.join(", ")}`);
  }
  if (tag === "div" && !classes(el).some((c) => c.includes("prompt"))) {
    throw new Error('<div> elements are only supported with class="prompt"');
  }
  if (tag === "input" && (attr(el, "type") ?? "").toLowerCase() !== "checkbox") {
    throw new Error('<input> elements are only supported with type="checkbox"');
  }
  if (tag === "span") {
    const cls = classes(el);
    const ok = cls.some((c) => c.includes("comment-mark") || c.includes("spell-check") || HIGHLIGHT_CLASS.test(c));
    if (!ok) throw new Error("<span> elements are only supported with classes: comment-mark, highlight-*, spell-check");
  }
}

/** The title rule: a title only as the first node of content written at line 0. */
export function checkTitleRule(nodes: PMNode[], firstLine: boolean): void {
  if (firstLine && nodes.length > 0 && !["title", "heading", "paragraph"].includes(nodes[0].type.name)) {
    throw new Error(`The first node must be title (h1), heading (h2, h3, h4), or paragraph (p). Got: ${nodes[0].type.name}`);
  }
  nodes.forEach((node, i) => {
    if (node.type.name === "title" && !(firstLine && i === 0)) {
      throw new Error(
        `No nodes can be a title (h1) except the first node in the document (which is the title). Found title at position ${i}. ` +
          "Write a heading as ## (or ###, ####), or write the title at line 0.",
      );
    }
  });
}
