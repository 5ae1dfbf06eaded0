// Builds the editor state of one document bound to its shared document.
import { dropCursor } from "prosemirror-dropcursor";
import { EditorState, type Plugin } from "prosemirror-state";
import { columnResizing } from "prosemirror-tables";
import { defaultDeleteFilter, defaultProtectedNodes, ySyncPlugin, ySyncPluginKey, initProseMirrorDoc } from "y-prosemirror";
import type { Awareness } from "y-protocols/awareness";
import * as Y from "yjs";
import type { EditorView } from "prosemirror-view";
import { docSchema, generateId, getDocumentFragment, normalizeTransaction, validateDoc, writeDocToYDoc } from "../document";
import { editorKeymap, baseKeymapPlugin } from "./keymap";
import { agentHighlightPlugin } from "./plugins/agentHighlight";
import { bindingFastPathsPlugin, fastUndoPlugin } from "./plugins/bindingFastPaths";
import {
  boldListItemPlugin,
  checkboxClickPlugin,
  checkboxCopyPlugin,
  clickBelowPlugin,
  idleValidationPlugin,
  replaceAllOnTypingPlugin,
  swallowTabPlugin,
  windowDocUpdatePlugin,
  type DocUpdateHandlers,
} from "./plugins/behaviours";
import { codeHighlightPlugin } from "./plugins/codeHighlight";
import { headingCollapsePlugin } from "./plugins/headingCollapse";
import { followLink, linkPlugin } from "./plugins/links";
import { pastePlugin } from "./plugins/paste";
import { remoteCursorBuilder, remoteSelectionBuilder } from "./plugins/remoteCursors";
import { remoteCursorPlugin } from "./plugins/remoteCursorPlugin";
import { cellCutPlugin } from "./plugins/cellCut";
import { tableEditingPlugin } from "./plugins/tableEditingPlugin";
import { tableOverlayPlugin } from "./plugins/tableOverlay";
import { typingRulesPlugin } from "./plugins/typingRules";
import { reviewPlugin } from "../review/model";
import { agentImageGatePlugin } from "./images/agentImageGate";

export interface EditorStateOptions {
  ydoc: Y.Doc;
  documentId: string;
  canEdit: boolean;
  /** The fragment may be filled with a fresh document when empty. */
  mayPopulate: boolean;
  awareness?: Awareness | null;
  currentUserPublicId?: () => string | null;
  openLink: (url: string) => Promise<void> | void;
  handlers?: DocUpdateHandlers;
  /** Behaviours the page adds (menus, images, comments), in their place in the order. */
  extraPlugins?: { afterSlash?: Plugin[]; afterPaste?: Plugin[]; trailing?: Plugin[] };
}

export type EditorStateResult = { kind: "waiting" } | { kind: "ready"; state: EditorState; undoManager: Y.UndoManager | null };

export function minimalDocument() {
  const N = docSchema.nodes;
  return N.doc.create(null, [N.title.create(), N.paragraph.create()]);
}

/** Gives every heading element without an id a fresh one, in one shared-document transaction. */
export function assignMissingHeadingIds(fragment: Y.XmlFragment): void {
  const missing: Y.XmlElement[] = [];
  const walk = (el: Y.XmlFragment | Y.XmlElement) => {
    for (const child of el.toArray()) {
      if (!(child instanceof Y.XmlElement)) continue;
      if (child.nodeName === "heading" && !child.getAttribute("publicId")) missing.push(child);
      else if (child.nodeName !== "paragraph" && child.nodeName !== "title") walk(child);
    }
  };
  walk(fragment);
  if (missing.length === 0) return;
  fragment.doc!.transact(() => {
    for (const el of missing) el.setAttribute("publicId", generateId());
  });
}

export function createEditorState(options: EditorStateOptions): EditorStateResult {
  const { ydoc, canEdit } = options;
  const fragment = getDocumentFragment(ydoc);
  if (fragment.length === 0) {
    if (!options.mayPopulate) return { kind: "waiting" };
    writeDocToYDoc(minimalDocument(), ydoc);
  }
  if (!fragment.get(0)) throw new Error("The document has no first node");
  assignMissingHeadingIds(fragment);

  const undoManager = canEdit
    ? new Y.UndoManager(fragment, {
        captureTimeout: 70,
        trackedOrigins: new Set([ySyncPluginKey]),
        deleteFilter: (item) => defaultDeleteFilter(item, defaultProtectedNodes),
        captureTransaction: (tr) => tr.meta.get("addToHistory") !== false,
      })
    : null;

  const extra = options.extraPlugins ?? {};
  // One conversion of the shared tree, whose node mapping the binding adopts
  // (otherwise it would render the whole document a second time).
  const { doc, mapping } = initProseMirrorDoc(fragment, docSchema);
  const plugins: Plugin[] = [
    ySyncPlugin(fragment, { mapping }),
    bindingFastPathsPlugin(),
    agentHighlightPlugin({ currentUserPublicId: options.currentUserPublicId }),
    agentImageGatePlugin({ ydoc, documentId: options.documentId }),
  ];
  if (options.awareness) {
    plugins.push(remoteCursorPlugin(options.awareness, { cursorBuilder: remoteCursorBuilder, selectionBuilder: remoteSelectionBuilder }));
  }
  if (canEdit) {
    plugins.push(
      fastUndoPlugin({ undoManager: undoManager! }),
      ...(extra.afterSlash ?? []),
      editorKeymap({ hasUndo: true }),
      baseKeymapPlugin(),
      columnResizing({ handleWidth: 5, cellMinWidth: 25, defaultCellMinWidth: 100, lastColumnResizable: true }),
      tableEditingPlugin({ allowTableNodeSelection: false }),
      cellCutPlugin(),
      tableOverlayPlugin(),
      swallowTabPlugin(),
      checkboxClickPlugin(),
      checkboxCopyPlugin(),
      replaceAllOnTypingPlugin(),
      typingRulesPlugin(),
      idleValidationPlugin(),
      dropCursor({ color: "rgba(255, 105, 0, 0.8)", width: 4 }),
      pastePlugin(ydoc),
      ...(extra.afterPaste ?? []),
      headingCollapsePlugin(options.documentId),
      boldListItemPlugin(),
      clickBelowPlugin(),
      reviewPlugin({ ydoc, documentId: options.documentId, onLink: (href) => followLink(href, options.openLink) }),
    );
  }
  plugins.push(codeHighlightPlugin(), linkPlugin(options.openLink), windowDocUpdatePlugin(options.handlers ?? {}), ...(extra.trailing ?? []));

  const state = EditorState.create({
    schema: docSchema,
    doc: docSchema.nodes.doc.create({ ...doc.attrs, publicID: options.documentId }, doc.content),
    plugins,
  });
  return { kind: "ready", state, undoManager };
}

/**
 * Repairs the document through the view (so the repair reaches the shared
 * document) and validates it. Returns the validation failure, if any.
 */
export function normalizeAndValidate(view: EditorView, ignoreValidationErrors = false): string | null {
  try {
    const tr = normalizeTransaction(view.state);
    if (tr.docChanged) view.dispatch(tr.setMeta("addToHistory", false));
  } catch (error) {
    console.error("Error validating doc", error);
  }
  let failure: string | null = null;
  try {
    failure = validateDoc(view.state.doc)?.message ?? null;
  } catch (error) {
    failure = error instanceof Error ? error.message : String(error);
  }
  if (failure) console.error("[Editor] invalid document:", failure);
  return ignoreValidationErrors ? null : failure;
}
