import type { Node as PMNode } from "prosemirror-model";
import { prosemirrorToYXmlFragment, yXmlFragmentToProseMirrorRootNode } from "y-prosemirror";
import type * as Y from "yjs";
import { commentSchema } from "../schema";

/** A plain-text body is one paragraph; an empty or blank text is an empty body. */
function commentBodyFromText(text: string): PMNode {
  if (text.trim() === "") return commentSchema.topNodeType.create();
  return commentSchema.topNodeType.create(null, commentSchema.nodes.paragraph.create(null, commentSchema.text(text)));
}

export function toCommentBody(body: PMNode | string | null | undefined): PMNode {
  if (body == null) return commentSchema.topNodeType.create();
  if (typeof body === "string") return commentBodyFromText(body);
  if (body.type.schema !== commentSchema || body.type !== commentSchema.topNodeType) {
    // Bodies built with the document schema (same definitions) are carried over by JSON.
    const json = body.type.name === "commentRoot" ? body.toJSON() : { type: "commentRoot", content: body.content.toJSON() };
    return commentSchema.nodeFromJSON(json);
  }
  return body;
}

export function writeCommentBody(fragment: Y.XmlFragment, body: PMNode): void {
  if (fragment.length > 0) fragment.delete(0, fragment.length);
  prosemirrorToYXmlFragment(body, fragment);
}

export function readCommentBody(fragment: Y.XmlFragment): PMNode {
  return yXmlFragmentToProseMirrorRootNode(fragment, commentSchema);
}
