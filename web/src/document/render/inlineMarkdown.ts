import type { Mark, Node as PMNode } from "prosemirror-model";
import { isSafeHref } from "../links/safeHref";
import { markEvents, unsupportedMark } from "./markRuns";

function delimiters(mark: Mark): [string, string] {
  switch (mark.type.name) {
    case "em":
      return ["_", "_"];
    case "strong":
      return ["**", "**"];
    case "underline":
      return ["", ""];
    case "strike":
      return ["~~", "~~"];
    case "inlineCode":
      return ["`", "`"];
    case "link": {
      if (!isSafeHref(mark.attrs.href)) return ["", ""];
      const title = mark.attrs.title as string | null;
      return ["[", title && title.trim() ? `](${mark.attrs.href} "${title}")` : `](${mark.attrs.href})`];
    }
    case "comment":
      return ["==", `==[^comment-${mark.attrs.commentId}]`];
    case "highlight":
      return ["==", "=="];
    default:
      throw unsupportedMark(mark);
  }
}

/** Markdown of a run of text nodes and hard breaks. */
export function convertTextNodesToMarkdown(nodes: readonly PMNode[]): string {
  const { opens, closes } = markEvents(nodes);
  let out = "";
  for (let i = 0; i < nodes.length; i++) {
    for (const m of opens[i] ?? []) out += delimiters(m)[0];
    const node = nodes[i];
    if (node.isText) out += node.text;
    else if (node.type.name === "hardBreak") out += "\n";
    for (const m of closes[i] ?? []) out += delimiters(m)[1];
  }
  return out;
}
