// Comments for one open document: the editor behaviour handed to the editor,
// and the panel beside it while the text carries comment marks.
import "./comments.css";
import { useEffect, useMemo, useSyncExternalStore, type ReactNode } from "react";
import type { Plugin } from "prosemirror-state";
import type * as Y from "yjs";
import { SharedDocModel } from "../../document";
import { CommentPanel } from "./CommentPanel";
import { createCommentsController } from "../model/commentsController";
import { CommentsContext, type CommentsContextValue } from "./CommentsContext";

interface CommentsLayerProps {
  ydoc: Y.Doc;
  canEdit: boolean;
  userPublicId: string | null;
  isLocal: boolean;
  /** Other behaviours the page adds; the comments come last. */
  pagePlugins?: Plugin[];
  children: (pagePlugins: Plugin[]) => ReactNode;
}

function modelFor(ydoc: Y.Doc): SharedDocModel | null {
  try {
    return new SharedDocModel(ydoc);
  } catch (error) {
    console.error("[comments] the document's comments cannot be read", error);
    return null;
  }
}

export function CommentsLayer({ ydoc, canEdit, userPublicId, isLocal, pagePlugins, children }: CommentsLayerProps) {
  const controller = useMemo(
    () => createCommentsController({ model: modelFor(ydoc), canEdit, currentUserId: () => userPublicId }),
    [ydoc, canEdit, userPublicId],
  );
  useEffect(() => () => controller.dispose(), [controller]);
  const plugins = useMemo(() => [...(pagePlugins ?? []), controller.plugin], [pagePlugins, controller]);
  const snapshot = useSyncExternalStore(controller.subscribe, controller.getSnapshot);
  const context = useMemo<CommentsContextValue>(
    () => ({ controller, currentUserId: userPublicId, isLocal, canEdit }),
    [controller, userPublicId, isLocal, canEdit],
  );
  const view = controller.getView();

  return (
    // The profiles come from the one UserProfileProvider of the app (or of the standalone page).
    <>
      {children(plugins)}
      {snapshot.visibleIds.length > 0 && view && (
        <CommentsContext.Provider value={context}>
          <CommentPanel
            commentIds={snapshot.visibleIds}
            threads={snapshot.threads}
            controller={controller}
            activeCommentId={snapshot.highlightedCommentId}
            onCommentClick={controller.highlight}
            editorElement={view.dom as HTMLElement}
          />
        </CommentsContext.Provider>
      )}
    </>
  );
}
