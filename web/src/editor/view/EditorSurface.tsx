import { useEffect, useRef, useState } from "react";
import type { Plugin } from "prosemirror-state";
import type { EditorView } from "prosemirror-view";
import type * as Y from "yjs";
import { getDocumentFragment } from "../../document";
import { openExternalUrl } from "../../platform/openExternalUrl";
import type { DocumentSocketProvider } from "../../sync/DocumentSocketProvider";
import { createEditorState, normalizeAndValidate } from "../createEditorState";
import { defaultImageDeps } from "../imageDeps";
import { imageDropPlugin, type ImageStoreDeps } from "../images/imageDrop";
import { releaseLocalImageUrls } from "../images/localImageUrls";
import { mountEditorView } from "../mountEditor";
import { placeOpeningCaret } from "../firstCaret";
import { notifyDocumentShown } from "../../util/documentShown";
import { installKeyboardExit, keyboardExitPlugin, type KeyboardExit } from "../keyboardExit";
import { forgetCurrentDocument, installEditorGlobals, noteCurrentDocument } from "../globals";
import { usePageShown } from "../../ui/pageShown";
import type { DocUpdateHandlers } from "../plugins/behaviours";
import { EditorMenus } from "./menus/EditorMenus";
import { menuPlugins } from "../menus/menuPlugins";

interface EditorSurfaceProps {
  documentId: string;
  ydoc: Y.Doc;
  canEdit: boolean;
  /** An empty shared document may be filled with a new one (local or standalone). */
  mayPopulate: boolean;
  provider?: DocumentSocketProvider | null;
  userPublicId?: string | null;
  isLocalDocument?: () => Promise<boolean>;
  isStandalone?: boolean;
  handlers?: DocUpdateHandlers;
  /** Behaviours added by the page (comments), placed last. */
  pagePlugins?: Plugin[];
  imageDeps?: ImageStoreDeps;
  ignoreValidationErrors?: boolean;
  onView?: (view: EditorView | null) => void;
}

/** The editor bound to a shared document; the state is rebuilt only when its inputs really change. */
export function EditorSurface(props: EditorSurfaceProps) {
  installEditorGlobals();
  const mountRef = useRef<HTMLDivElement>(null);
  const surfaceRef = useRef<HTMLDivElement>(null);
  const latest = useRef(props);
  // A page kept behind another may finish building its editor while hidden: it then
  // neither takes the caret nor becomes the current document (its host does that on showing).
  const shown = useRef(true);
  shown.current = usePageShown();
  latest.current = props;
  const [waiting, setWaiting] = useState(false);
  const [invalid, setInvalid] = useState<string | null>(null);
  const [failure, setFailure] = useState<string | null>(null);
  const [view, setView] = useState<EditorView | null>(null);
  const keyboardExit = useRef<KeyboardExit | null>(null);
  const { ydoc, documentId, canEdit, mayPopulate, provider, userPublicId } = props;

  useEffect(() => {
    const mount = mountRef.current;
    if (!mount) return;
    let session: ReturnType<typeof mountEditorView> | null = null;
    const fragment = getDocumentFragment(ydoc);
    const build = () => {
      const p = latest.current;
      const imageDeps = p.imageDeps ?? defaultImageDeps(p.isLocalDocument ?? (async () => false), !!p.isStandalone);
      const result = createEditorState({
        ydoc,
        documentId,
        canEdit,
        mayPopulate,
        awareness: provider?.awareness ?? null,
        currentUserPublicId: () => latest.current.userPublicId ?? null,
        openLink: openExternalUrl,
        handlers: {
          onTitleChange: (t) => latest.current.handlers?.onTitleChange?.(t),
          onContentChange: (d) => latest.current.handlers?.onContentChange?.(d),
        },
        extraPlugins: {
          afterSlash: canEdit ? [...menuPlugins(), keyboardExitPlugin(() => keyboardExit.current?.exit() ?? false)] : [],
          afterPaste: canEdit ? [imageDropPlugin(imageDeps)] : [],
          trailing: p.pagePlugins ?? [],
        },
      });
      if (result.kind === "waiting") {
        setWaiting(true);
        return false;
      }
      setWaiting(false);
      let editable = canEdit;
      session = mountEditorView({
        mount,
        state: result.state,
        editable: canEdit,
        documentId,
        ydoc,
        agentSource: () => provider ?? null,
      });
      if (canEdit) {
        const failure = normalizeAndValidate(session.view, p.ignoreValidationErrors);
        setInvalid(failure);
        if (failure) {
          editable = false;
          session.view.setProps({ editable: () => editable });
        }
      }
      if (editable && shown.current) placeOpeningCaret(session.view);
      setView(session.view);
      if (shown.current) {
        noteCurrentDocument(documentId);
        notifyDocumentShown(documentId);
      }
      latest.current.onView?.(session.view);
      return true;
    };
    // A cloud document can open before its content has arrived: wait for it.
    let observing = false;
    const onChange = () => {
      try {
        if (fragment.length > 0 && build()) {
          fragment.unobserve(onChange);
          observing = false;
        }
      } catch (error) {
        console.error("[Editor] the editor could not start", error);
        setFailure(error instanceof Error ? error.message : String(error));
      }
    };
    let built = false;
    try {
      built = build();
    } catch (error) {
      // A failure here must not take the whole page down with it.
      console.error("[Editor] the editor could not start", error);
      setFailure(error instanceof Error ? error.message : String(error));
      return;
    }
    if (!built) {
      fragment.observe(onChange);
      observing = true;
    }
    return () => {
      if (observing) fragment.unobserve(onChange);
      latest.current.onView?.(null);
      setView(null);
      if (session) forgetCurrentDocument(documentId);
      session?.destroy();
    };
  }, [ydoc, documentId, canEdit, mayPopulate, provider, userPublicId]);

  useEffect(() => () => releaseLocalImageUrls(), [documentId]);
  useEffect(() => {
    const mount = mountRef.current;
    if (!mount) return;
    const exit = installKeyboardExit(mount, () => mount.closest<HTMLElement>(".editor-column") ?? surfaceRef.current);
    keyboardExit.current = exit;
    return () => {
      keyboardExit.current = null;
      exit.destroy();
    };
  }, []);

  return (
    <div className="editor-surface" ref={surfaceRef}>
      {invalid && (
        <div className="editor-invalid" role="alert">
          <strong>This document opened read-only because it has a structural problem.</strong>
          <span>{invalid}</span>
        </div>
      )}
      {waiting && <div className="editor-waiting">Waiting for the document's content…</div>}
      {failure && (
        <div className="editor-invalid" role="alert">
          <strong>The editor could not open this document.</strong>
          <span>{failure}</span>
        </div>
      )}
      <div ref={mountRef} className="editor-mount" data-document-id={documentId} />
      {view && canEdit && !invalid && <EditorMenus view={view} host={surfaceRef.current} ydoc={ydoc} userPublicId={userPublicId ?? null} />}
    </div>
  );
}
