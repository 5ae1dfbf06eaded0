import type { Node as PMNode } from "prosemirror-model";

export interface ValidationFailure {
  message: string;
  /** Document position of a list-rule failure (the joint between the two nodes). */
  pos?: number;
}

const LIST_TAGS: Record<string, string> = { bulletList: "ul", orderedList: "ol" };

function isList(node: PMNode | null | undefined): node is PMNode {
  return !!node && node.type.name in LIST_TAGS;
}

function tagOf(node: PMNode | null | undefined): string {
  if (!node) return "none";
  return LIST_TAGS[node.type.name] ? `<${LIST_TAGS[node.type.name]}>` : node.type.name;
}

/** A rule about two neighbouring siblings: the failure text for the pair at `pos`, or null. */
type SiblingRule = (prev: PMNode, child: PMNode, pos: number) => string | null;

/** Rule 1: two sibling lists of one type must not touch. */
const adjacentLists: SiblingRule = (prev, child, pos) =>
  isList(prev) && prev.type === child.type ? `List must not have a subsequent list of same type (${tagOf(child)}) at position ${pos}` : null;

/**
 * Rule 2: a list item other than the first that begins with a list must follow
 * an item that ends in a list of the other type; otherwise the nested list has
 * no line of its own to hang from.
 */
const orphanNestedList: SiblingRule = (prev, child, pos) => {
  if (child.type.name !== "listItem" || prev.type.name !== "listItem" || !isList(child.firstChild)) return null;
  const last = prev.lastChild;
  if (isList(last) && last.type !== child.firstChild!.type) return null;
  return `List item's ${tagOf(child.firstChild)} and Prev List Item's ${tagOf(last)} must be lists of different types (position ${pos})`;
};

/** The first pair of siblings anywhere below `root` that breaks `rule`, with the joint's position. */
function findClash(root: PMNode, rule: SiblingRule): ValidationFailure | null {
  let found: ValidationFailure | null = null;
  const visit = (node: PMNode, contentStart: number) => {
    let prev: PMNode | null = null;
    node.forEach((child, offset) => {
      if (found) return;
      const pos = contentStart + offset;
      const message = prev && rule(prev, child, pos);
      if (message) {
        found = { message, pos };
        return;
      }
      if (!child.isTextblock && !child.isLeaf) visit(child, pos + 1);
      prev = child;
    });
  };
  visit(root, 0);
  return found;
}

export const findAdjacentLists = (root: PMNode): ValidationFailure | null => findClash(root, adjacentLists);
export const findOrphanNestedList = (root: PMNode): ValidationFailure | null => findClash(root, orphanNestedList);

function contentFailure(root: PMNode): ValidationFailure | null {
  try {
    root.check();
    return null;
  } catch (e) {
    return { message: e instanceof Error ? e.message : String(e) };
  }
}

/** Checks a document or comment body; null when valid. */
export function validateTree(root: PMNode): ValidationFailure | null {
  if (root.type.name !== "doc" && root.type.name !== "commentRoot") {
    return { message: "Root node must be a comment root node or a doc node" };
  }
  return contentFailure(root) ?? findAdjacentLists(root) ?? findOrphanNestedList(root);
}

/** Checks a document (a `doc` root); null when valid. */
export function validateDoc(doc: PMNode): ValidationFailure | null {
  if (doc.type.name !== "doc") return { message: "Doc must be a doc node" };
  return validateTree(doc);
}

/** Whether two neighbouring siblings break either list rule (and so belong joined). */
export const siblingsClash = (prev: PMNode, child: PMNode): boolean => !!(adjacentLists(prev, child, 0) || orphanNestedList(prev, child, 0));

function childPasses(child: PMNode): boolean {
  try {
    child.check();
  } catch {
    return false;
  }
  if (child.isTextblock || child.isLeaf) return true;
  return !findAdjacentLists(child) && !findOrphanNestedList(child);
}

/**
 * Checks `next` given that `valid` passed `validateDoc`. Top-level blocks that
 * are the very same nodes in both trees (an edit leaves untouched blocks
 * shared) passed already; only the differing run, the root's content
 * expression and the joints at the run's ends are checked. On any doubt it
 * answers with the whole check, so the failure text is the same either way.
 */
export function validateDocChange(valid: PMNode, next: PMNode): ValidationFailure | null {
  if (valid.type !== next.type || next.type.name !== "doc") return validateDoc(next);
  const na = valid.childCount;
  const nb = next.childCount;
  let from = 0;
  while (from < na && from < nb && valid.child(from) === next.child(from)) from++;
  let toA = na;
  let toB = nb;
  while (toA > from && toB > from && valid.child(toA - 1) === next.child(toB - 1)) {
    toA--;
    toB--;
  }
  if (from === nb && toA === na && from === na) return null;
  if (next.attrs !== valid.attrs && JSON.stringify(next.attrs) !== JSON.stringify(valid.attrs)) return validateDoc(next);
  let ok = next.type.validContent(next.content);
  for (let i = from; ok && i < toB; i++) ok = childPasses(next.child(i));
  for (let i = Math.max(1, from); ok && i <= Math.min(nb - 1, toB); i++) ok = !siblingsClash(next.child(i - 1), next.child(i));
  return ok ? null : validateDoc(next);
}
