import { baseKeymap, chainCommands } from "prosemirror-commands";
import { undoInputRule } from "prosemirror-inputrules";
import { keymap } from "prosemirror-keymap";
import type { Command, Plugin } from "prosemirror-state";
import { redoCommand, undoCommand } from "y-prosemirror";
import {
  backspaceCommand,
  cutBlockText,
  deleteCommand,
  enterCommand,
  exitAtEnd,
  insertHardBreak,
  shiftTabCommand,
  splitOutOfBulletList,
  tabCommand,
  toggleEm,
  toggleHighlight,
  toggleInlineCode,
  toggleStrike,
  toggleStrong,
  toggleUnderline,
} from "./commands";
import { toDocumentEdge } from "./documentEdges";
import { writeClipboardText } from "../platform/clipboard";

export interface KeymapOptions {
  /** Comment editors have no shared undo. */
  hasUndo: boolean;
  writeClipboard?: (text: string) => void;
}

function unsupported(message: string): Command {
  return () => {
    throw new Error(message);
  };
}

function copyText(text: string): void {
  writeClipboardText(text).catch((error: unknown) => console.warn("[Editor] clipboard write failed", error));
}

/** The editor's keyboard map; the framework's base map follows it. */
export function editorKeymap(options: KeymapOptions): Plugin {
  // A cell selection falls through to the native cut event, whose clipboard
  // data takes HTML; cellCutPlugin copies the cells and deletes them.
  const cut = cutBlockText(options.writeClipboard ?? copyText);
  const undo = options.hasUndo ? undoCommand : unsupported("Undo not supported in this mode.");
  const redo = options.hasUndo ? redoCommand : unsupported("Redo not supported in this mode.");
  return keymap({
    "Mod-z": undo,
    "Mod-y": redo,
    "Shift-Mod-z": redo,
    "Mod-b": toggleStrong,
    "Mod-i": toggleEm,
    "Mod-u": toggleUnderline,
    "Shift-Mod-u": toggleStrike,
    "Alt-Mod-c": toggleInlineCode,
    "Shift-Mod-e": toggleHighlight,
    "Shift-Enter": insertHardBreak,
    "ArrowDown": exitAtEnd,
    "Enter": enterCommand,
    "Tab": tabCommand,
    "Shift-Tab": shiftTabCommand,
    "Backspace": chainCommands(undoInputRule, backspaceCommand),
    "Delete": deleteCommand,
    "Shift-Delete": cut,
    "Mod-x": cut,
    "Shift-Backspace": splitOutOfBulletList,
    "Mod-Home": toDocumentEdge("start", false),
    "Mod-End": toDocumentEdge("end", false),
    "Shift-Mod-Home": toDocumentEdge("start", true),
    "Shift-Mod-End": toDocumentEdge("end", true),
  });
}

export function baseKeymapPlugin(): Plugin {
  return keymap(baseKeymap);
}
