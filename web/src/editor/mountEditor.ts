// Creates the editor view for a state and keeps the pieces that must live and
// die with it: the narrowing of remote changes, the agent-edit detection, the
// registry entry for the agent's view-mode operations.
import type { EditorState, Transaction } from "prosemirror-state";
import { EditorView } from "prosemirror-view";
import type * as Y from "yjs";
import { AGENT_YJS_ORIGIN } from "../agent";
import { narrowRemoteTransaction, type AgentEditSource } from "./plugins/remoteChange";
import { imageNodeView } from "./images/imageNodeView";
import { blockGroupsProp, showSelectedGroup } from "./grouping/blockGroups";
import type { GroupLimits } from "./grouping/regroup";
import { registerOpenEditorView } from "./viewRegistry";
import { headingCollapseKey, hideFoldedBlocksSingly } from "./plugins/headingCollapse";

export interface MountOptions {
  mount: HTMLElement;
  state: EditorState;
  editable: boolean;
  documentId: string;
  ydoc: Y.Doc;
  /** The socket provider, which knows when an update is an agent edit from the service. */
  agentSource?: () => AgentEditSource | null;
  onTransaction?: (tr: Transaction, view: EditorView) => void;
  /** Wrapper sizes for the top-level blocks (default about 100); false draws them flat. */
  blockGroups?: GroupLimits | false;
}

/** Benchmarks compare against the flat drawing by setting this global before a document opens. */
function flatBlocksRequested(): boolean {
  return (globalThis as { __TESSEL_FLAT_BLOCKS__?: boolean }).__TESSEL_FLAT_BLOCKS__ === true;
}

export function mountEditorView(options: MountOptions): { view: EditorView; destroy(): void } {
  const { ydoc } = options;
  // Headless agent edits in this window arrive through the binding too; their
  // shared-document transaction carries the agent origin.
  let agentOrigin = false;
  const before = (tr: Y.Transaction) => {
    agentOrigin = tr.origin === AGENT_YJS_ORIGIN;
  };
  const after = () => {
    agentOrigin = false;
  };
  ydoc.on("beforeTransaction", before);
  ydoc.on("afterTransaction", after);

  const source = (): AgentEditSource | null => {
    const remote = options.agentSource?.() ?? null;
    if (remote?.isHandlingMCPTransaction) return remote;
    return agentOrigin ? { isHandlingMCPTransaction: true, lastUserEditPublicID: null } : null;
  };

  const grouped = options.blockGroups !== false && !flatBlocksRequested();
  // The view's state while it draws (its own construction included): folds start and end wrappers.
  let live: EditorView | null = null;
  const folded = () => headingCollapseKey.getState(live?.state ?? options.state)?.ranges ?? [];
  const selectionEnds = () => (live?.state ?? options.state).selection;
  const grouping = grouped ? blockGroupsProp(options.blockGroups || undefined, folded, selectionEnds) : null;
  const view: EditorView = new EditorView(options.mount, {
    ...(grouping ?? {}),
    state: options.state,
    editable: () => options.editable,
    nodeViews: { image: imageNodeView(options.documentId) },
    attributes: { spellcheck: "false", autocorrect: "off", autocapitalize: "off", class: "tessel-editor" },
    // The view dispatches during its own construction (the binding's first render).
    dispatchTransaction(this: EditorView, tr: Transaction) {
      live = this; // eslint-disable-line @typescript-eslint/no-this-alias -- the live view is kept for callers outside the view
      const narrowed = narrowRemoteTransaction(this.state, tr, source());
      const next = this.state.apply(narrowed);
      // The wrappers the new selection reaches must be in the page before the view writes it.
      grouping?.reveal(next);
      this.updateState(next);
      if (grouped) showSelectedGroup(this);
      options.onTransaction?.(narrowed, this);
    },
  });
  live = view;
  if (grouped) showSelectedGroup(view);
  else hideFoldedBlocksSingly(view);
  const unregister = registerOpenEditorView(options.documentId, view, ydoc);
  return {
    view,
    destroy() {
      unregister();
      ydoc.off("beforeTransaction", before);
      ydoc.off("afterTransaction", after);
      view.destroy();
    },
  };
}
