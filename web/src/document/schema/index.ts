import { Schema, type NodeType } from "prosemirror-model";
import { generateId } from "../ids";
import { normalizeImageAttrs } from "./imageAttrs";
import { markSpecs } from "./marks";
import { nodeSpecs } from "./nodes";

export { imageAspectRatio, imageWidth } from "./imageAttrs";

// A heading needs a stable anchor id from the moment it exists, whoever creates
// it (parser, paste, the CRDT binding, JSON). Attribute defaults are static in
// ProseMirror, so the creating entry points of the heading type fill it in.
function assignHeadingIds(type: NodeType): void {
  const withId = (attrs: Record<string, unknown> | null | undefined) => (attrs && attrs.publicId ? attrs : { ...(attrs ?? {}), publicId: generateId() });
  const create = type.create.bind(type);
  const createChecked = type.createChecked.bind(type);
  const createAndFill = type.createAndFill.bind(type);
  type.create = (attrs, content, marks) => create(withId(attrs), content, marks);
  type.createChecked = (attrs, content, marks) => createChecked(withId(attrs), content, marks);
  type.createAndFill = (attrs, content, marks) => createAndFill(withId(attrs), content, marks);
}

// Image attributes written by older versions or by hand in a shared document
// are repaired on the way in (see imageAttrs.ts); the binding would otherwise
// delete an image it cannot create.
function repairImageAttrs(type: NodeType): void {
  const fix = (attrs: Record<string, unknown> | null | undefined) => (attrs ? normalizeImageAttrs(attrs) : attrs);
  const create = type.create.bind(type);
  const createChecked = type.createChecked.bind(type);
  const createAndFill = type.createAndFill.bind(type);
  type.create = (attrs, content, marks) => create(fix(attrs), content, marks);
  type.createChecked = (attrs, content, marks) => createChecked(fix(attrs), content, marks);
  type.createAndFill = (attrs, content, marks) => createAndFill(fix(attrs), content, marks);
}

function buildSchema(topNode: "doc" | "commentRoot"): Schema {
  const schema = new Schema({ nodes: nodeSpecs, marks: markSpecs, topNode });
  assignHeadingIds(schema.nodes.heading);
  repairImageAttrs(schema.nodes.image);
  return schema;
}

/** Schema of documents: a title followed by at least one block. */
export const docSchema = buildSchema("doc");
/** Schema of comment bodies: the same nodes and marks under `commentRoot`. */
export const commentSchema = buildSchema("commentRoot");
