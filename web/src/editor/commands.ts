// The editor's own keyboard commands. Each returns false when it does not
// apply, so the keymap can try the next one (and finally the base keymap).
import { chainCommands, newlineInCode, splitBlockKeepMarks, toggleMark } from "prosemirror-commands";
import { Fragment, type Node as PMNode, type ResolvedPos } from "prosemirror-model";
import { liftListItem, sinkListItem } from "prosemirror-schema-list";
import { type Command, type EditorState, TextSelection, type Transaction } from "prosemirror-state";
import { CellSelection, deleteColumn, deleteRow, deleteTable, goToNextCell, isInTable } from "prosemirror-tables";
import { docSchema } from "../document";

const S = docSchema;
const N = S.nodes;

export const toggleStrong = toggleMark(S.marks.strong);
export const toggleEm = toggleMark(S.marks.em);
export const toggleUnderline = toggleMark(S.marks.underline);
export const toggleStrike = toggleMark(S.marks.strike);
export const toggleInlineCode = toggleMark(S.marks.inlineCode);
export const toggleHighlight = toggleMark(S.marks.highlight);

const isListNode = (n: PMNode | null | undefined) => !!n && (n.type === N.bulletList || n.type === N.orderedList);
const atBlockStart = (state: EditorState): ResolvedPos | null => {
  const { $cursor } = state.selection as TextSelection;
  return $cursor && $cursor.parentOffset === 0 ? $cursor : null;
};

export const insertHardBreak: Command = (state, dispatch) => {
  const { $from } = state.selection;
  if ($from.parent.type.spec.code || state.storedMarks?.some((m) => m.type === S.marks.inlineCode)) return false;
  if ($from.marks().some((m) => m.type === S.marks.inlineCode)) return false;
  if (!$from.parent.type.contentMatch.matchType(N.hardBreak) && !$from.parent.inlineContent) return false;
  dispatch?.(state.tr.replaceSelectionWith(N.hardBreak.create()).scrollIntoView());
  return true;
};

function paragraphAfter(tr: Transaction, pos: number): Transaction {
  tr.insert(pos, N.paragraph.create());
  return tr.setSelection(TextSelection.create(tr.doc, pos + 1)).scrollIntoView();
}

/** ArrowDown out of a trailing code block, list or table. */
export const exitAtEnd: Command = (state, dispatch) => {
  const { $cursor } = state.selection as TextSelection;
  if (!$cursor) return false;
  const doc = state.doc;
  if ($cursor.parent.type === N.codeBlock && $cursor.parentOffset === $cursor.parent.content.size) {
    const parent = $cursor.node(-1);
    if ($cursor.index(-1) === parent.childCount - 1) {
      dispatch?.(paragraphAfter(state.tr, $cursor.after()));
      return true;
    }
    return false;
  }
  const last = doc.lastChild;
  if (isListNode(last) && $cursor.pos === doc.content.size - depthToEnd(last!)) {
    dispatch?.(paragraphAfter(state.tr, doc.content.size));
    return true;
  }
  if (last?.type === N.table && isInTable(state) && $cursor.index(0) === doc.childCount - 1) {
    const cell = findDepth($cursor, (n) => n.type.spec.tableRole === "cell" || n.type.spec.tableRole === "header_cell");
    // The last cell ends just before the closing tokens of its row and table.
    if (cell > 0 && $cursor.after(cell) === doc.content.size - 2 && $cursor.pos === $cursor.end()) {
      dispatch?.(paragraphAfter(state.tr, doc.content.size));
      return true;
    }
  }
  return false;
};

function findDepth($pos: ResolvedPos, test: (n: PMNode) => boolean): number {
  for (let d = $pos.depth; d > 0; d--) if (test($pos.node(d))) return d;
  return 0;
}

/** Distance from the end of a node to the end of its deepest last text block. */
function depthToEnd(node: PMNode): number {
  let d = 0;
  let n: PMNode | null = node;
  while (n && !n.isTextblock) {
    d++;
    n = n.lastChild;
  }
  return d + (n ? 1 : 0);
}

/** Enter after two line feeds at the end of a code block leaves it. */
export const exitCodeAfterBlankLines: Command = (state, dispatch) => {
  const { $cursor } = state.selection as TextSelection;
  if (!$cursor || $cursor.parent.type !== N.codeBlock) return false;
  const before = $cursor.parent.textBetween(0, $cursor.parentOffset);
  if (!before.endsWith("\n\n")) return false;
  if (dispatch) {
    const tr = state.tr.delete($cursor.pos - 2, $cursor.pos);
    const after = tr.mapping.map($cursor.after());
    const rest = $cursor.parent.content.size - $cursor.parentOffset;
    if (rest > 0) {
      // Text after the cursor moves into the new paragraph.
      const from = $cursor.pos - 2;
      const text = tr.doc.textBetween(from, from + rest);
      tr.delete(from, from + rest);
      const at = tr.mapping.map($cursor.after());
      tr.insert(at, N.paragraph.create(null, text ? S.text(text) : null));
      tr.setSelection(TextSelection.create(tr.doc, at + 1));
    } else {
      paragraphAfter(tr, after);
    }
    dispatch(tr.scrollIntoView());
  }
  return true;
};

/** Enter in an empty list item's paragraph moves the item out one level. */
export const liftEmptyListItem: Command = (state, dispatch) => {
  const { $cursor } = state.selection as TextSelection;
  if (!$cursor || $cursor.parent.type !== N.paragraph || $cursor.parent.content.size > 0) return false;
  if ($cursor.node(-1)?.type !== N.listItem) return false;
  return liftListItem(N.listItem)(state, dispatch);
};

/**
 * Splits a list item at the cursor. The framework's own split picks the
 * checkbox as the new item's first child type, which fails, so the item is
 * split here; the new item keeps an (unchecked) checkbox when the old had one.
 */
export const splitItem: Command = (state, dispatch) => {
  const { $from, $to } = state.selection;
  if ($from.depth < 2 || $from.node(-1).type !== N.listItem || !$from.sameParent($to)) return false;
  if ($from.parent.type !== N.paragraph) return false;
  if (dispatch) {
    const hadCheckbox = $from.node(-1).firstChild?.type === N.checkbox;
    const tr = state.tr;
    if (!state.selection.empty) tr.deleteSelection();
    const $pos = tr.selection.$from;
    const atEnd = $pos.parentOffset === $pos.parent.content.size;
    tr.split($pos.pos, 2, atEnd ? [{ type: N.listItem }, { type: N.paragraph }] : undefined);
    if (hadCheckbox) {
      const $new = tr.selection.$from;
      tr.insert($new.start(-1), N.checkbox.create());
    }
    const marks = state.storedMarks || ($to.parentOffset ? $from.marks() : null);
    if (marks) tr.ensureMarks(marks);
    dispatch(tr.scrollIntoView());
  }
  return true;
};

export const enterCommand: Command = chainCommands(exitCodeAfterBlankLines, newlineInCode, liftEmptyListItem, splitItem, splitBlockKeepMarks);

/** Tab in the title: to the start of the first block. */
const tabFromTitle: Command = (state, dispatch) => {
  const { $from } = state.selection;
  if ($from.parent.type !== N.title) return false;
  const after = $from.after(1);
  dispatch?.(state.tr.setSelection(TextSelection.near(state.doc.resolve(after + 1))).scrollIntoView());
  return true;
};

const tabInParagraph: Command = (state, dispatch) => {
  const { $from } = state.selection;
  if ($from.parent.type !== N.paragraph || $from.node(-1)?.type === N.listItem) return false;
  dispatch?.(state.tr.insertText("\t", $from.start()));
  return true;
};

const tabInCode: Command = (state, dispatch) => {
  if (state.selection.$from.parent.type !== N.codeBlock) return false;
  dispatch?.(state.tr.insertText("\t"));
  return true;
};

const inListItem = (state: EditorState) => state.selection.$from.node(-1)?.type === N.listItem;

export const tabCommand: Command = chainCommands(
  tabFromTitle,
  goToNextCell(1),
  (state, dispatch) => inListItem(state) && sinkListItem(N.listItem)(state, dispatch),
  // An item that cannot go deeper still keeps the Tab.
  (state) => inListItem(state),
  tabInParagraph,
  tabInCode,
);

const liftNested: Command = (state, dispatch) => {
  const { $from } = state.selection;
  if (!inListItem(state)) return false;
  // Nested: a list item above the enclosing list.
  let lists = 0;
  for (let d = $from.depth; d > 0; d--) if (isListNode($from.node(d))) lists++;
  if (lists < 2) return false;
  return liftListItem(N.listItem)(state, dispatch);
};

const untabParagraph: Command = (state, dispatch) => {
  const { $from } = state.selection;
  if ($from.parent.type !== N.paragraph || !$from.parent.textContent.startsWith("\t")) return false;
  dispatch?.(state.tr.delete($from.start(), $from.start() + 1));
  return true;
};

export const shiftTabCommand: Command = chainCommands(goToNextCell(-1), liftNested, untabParagraph);

/** Deletes selected cells: the table when everything is selected, else whole columns or rows. */
export const deleteCells: Command = (state, dispatch) => {
  const sel = state.selection;
  if (!(sel instanceof CellSelection)) return false;
  if (sel.isColSelection() && sel.isRowSelection()) return deleteTable(state, dispatch);
  if (sel.isColSelection()) return deleteColumn(state, dispatch);
  if (sel.isRowSelection()) return deleteRow(state, dispatch);
  return false;
};

const removeCheckbox: Command = (state, dispatch) => {
  const $c = atBlockStart(state);
  if (!$c || $c.node(-1)?.type !== N.listItem || $c.index(-1) !== 1) return false;
  const item = $c.node(-1);
  if (item.firstChild?.type !== N.checkbox) return false;
  const at = $c.start(-1);
  dispatch?.(state.tr.delete(at, at + 1));
  return true;
};

const liftFirstParagraph: Command = (state, dispatch) => {
  const $c = atBlockStart(state);
  if (!$c || $c.node(-1)?.type !== N.listItem) return false;
  const item = $c.node(-1);
  const first = item.firstChild?.type === N.checkbox ? 1 : 0;
  if ($c.index(-1) !== first) return false;
  return liftListItem(N.listItem)(state, dispatch);
};

const joinListsAroundEmpty: Command = (state, dispatch) => {
  const $c = atBlockStart(state);
  if (!$c || $c.depth !== 1 || $c.parent.type !== N.paragraph || $c.parent.content.size > 0) return false;
  const i = $c.index(0);
  const before = state.doc.maybeChild(i - 1);
  const after = state.doc.maybeChild(i + 1);
  if (!isListNode(before) || !isListNode(after)) return false;
  if (dispatch) {
    const start = $c.before(1);
    const tr = state.tr.delete(start, $c.after(1));
    if (before!.type === after!.type) tr.join(start);
    const target = TextSelection.near(tr.doc.resolve(start - (before!.type === after!.type ? 1 : 0)), -1);
    dispatch(tr.setSelection(target).scrollIntoView());
  }
  return true;
};

/** Backspace at the start of a paragraph after a list joins it into the list's last item. */
const joinIntoPreviousList: Command = (state, dispatch) => {
  const $c = atBlockStart(state);
  if (!$c || $c.depth !== 1 || $c.parent.type !== N.paragraph) return false;
  const before = state.doc.maybeChild($c.index(0) - 1);
  if (!isListNode(before)) return false;
  if (dispatch) {
    // Find the deepest last item of the list and append the paragraph to its last paragraph.
    const listStart = $c.before(1) - before!.nodeSize;
    let pos = listStart;
    let node: PMNode = before!;
    let endOfText = -1;
    // Walk the last children down to a text block.
    const path: number[] = [];
    while (!node.isTextblock && node.lastChild) {
      pos += node.nodeSize - node.lastChild.nodeSize - 1;
      path.push(pos);
      node = node.lastChild;
    }
    if (!node.isTextblock) return false;
    endOfText = pos + node.nodeSize - 1;
    const tr = state.tr;
    const para = $c.parent;
    tr.delete($c.before(1), $c.after(1));
    tr.insert(endOfText, para.content);
    dispatch(tr.setSelection(TextSelection.create(tr.doc, endOfText)).scrollIntoView());
  }
  return true;
};

export const backspaceCommand: Command = chainCommands(deleteCells, removeCheckbox, liftFirstParagraph, joinListsAroundEmpty, joinIntoPreviousList);

const pullListUp: Command = (state, dispatch) => {
  const { $cursor } = state.selection as TextSelection;
  if (!$cursor || $cursor.depth !== 1 || $cursor.parent.type !== N.paragraph || $cursor.parent.content.size > 0) return false;
  const after = state.doc.maybeChild($cursor.index(0) + 1);
  if (!isListNode(after)) return false;
  if (dispatch) {
    const start = $cursor.before(1);
    const tr = state.tr.delete(start, $cursor.after(1));
    // Cursor into the list's first text block, then lift that item out.
    tr.setSelection(TextSelection.near(tr.doc.resolve(start + 1)));
    const mid = state.apply(tr);
    let lifted: Transaction | null = null;
    liftListItem(N.listItem)(mid, (t) => (lifted = t));
    if (lifted) for (const step of (lifted as Transaction).steps) tr.step(step);
    if (lifted) tr.setSelection(TextSelection.near(tr.doc.resolve(start + 1)));
    dispatch(tr.scrollIntoView());
  }
  return true;
};

export const deleteCommand: Command = chainCommands(deleteCells, pullListUp);

/** Cut with an empty selection takes the current block's text. */
export function cutBlockText(write: (text: string) => void): Command {
  return (state, dispatch) => {
    const { $cursor } = state.selection as TextSelection;
    if (!$cursor || !$cursor.parent.isTextblock) return false;
    if ($cursor.parent.content.size === 0) return true;
    if (dispatch) {
      write($cursor.parent.textContent);
      dispatch(state.tr.delete($cursor.start(), $cursor.end()).scrollIntoView());
    }
    return true;
  };
}

/** Shift-Backspace at the start of a bullet list item splits it out of its list. */
export const splitOutOfBulletList: Command = (state, dispatch) => {
  const $c = atBlockStart(state);
  if (!$c || $c.node(-1)?.type !== N.listItem || $c.node(-2)?.type !== N.bulletList) return false;
  return liftListItem(N.listItem)(state, dispatch);
};

export function emptyParagraph(): PMNode {
  return N.paragraph.create();
}
export { Fragment };
