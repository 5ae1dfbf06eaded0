// The document page body: the editor of the open document with its emoji
// button, or the page's not-found and error views.
//
// Mount it inside DocumentProvider and DocumentManagerProvider (and the
// AuthProvider). `shouldConnectToWebSocket` is false only on the standalone page.
import "../../editor/view/editor.css";
import { useEffect, useState } from "react";
import type { Plugin } from "prosemirror-state";
import type { EditorView } from "prosemirror-view";
import { useAuth } from "../../auth/view/AuthProvider";
import { useDocumentManager } from "../../documents/view/DocumentManagerProvider";
import { useDocumentState } from "../../documents/view/DocumentProvider";
import { EditorSurface } from "../../editor/view/EditorSurface";
import { DocumentLoadError } from "../../editor/view/DocumentLoadError";
import { DocumentNotFound } from "../../editor/view/DocumentNotFound";
import { documentPageState } from "../../editor/documentPageState";
import { CommentsLayer } from "../../comments/view/CommentsLayer";
import { commentsLayoutStyle, useCommentsLayout } from "../../comments/view/useCommentsLayout";
import { DocumentEmojiButton } from "../../editor/view/DocumentEmojiButton";
import { publishPresence } from "../../editor/presence";
import { useMetadataSaving } from "./useMetadataSaving";
import { ReviewBar } from "../../review/view/ReviewBar";
import { FontSelector } from "../../ui/FontSelector";
import { validationErrorsIgnored } from "../../platform/page";

interface EditorProps {
  shouldConnectToWebSocket?: boolean;
  /** The page's title handler (debounced saving). */
  onTitleChange?: (title: string) => void;
  /** Called with the time of every content change. */
  onContentChange?: (at: Date) => void;
  /** Behaviours the page adds last (comments). */
  pagePlugins?: Plugin[];
  /** Sends the document's new emoji; resolves with the answer's status. */
  sendEmoji?: (emojiIcon: string) => Promise<{ status: number }>;
  onView?: (view: EditorView | null) => void;
}

export function Editor({ shouldConnectToWebSocket = true, onTitleChange, onContentChange, pagePlugins, sendEmoji, onView }: EditorProps) {
  const docState = useDocumentState();
  const managerState = useDocumentManager();
  const auth = useAuth();
  const manager = managerState.documentManager;
  const provider = shouldConnectToWebSocket ? (manager?.getWebSocketProvider() ?? null) : null;
  const [ignoreErrors] = useState(validationErrorsIgnored);
  // Without handlers from the page, the editor saves title, edit time and emoji itself.
  const saving = useMetadataSaving(shouldConnectToWebSocket && !onTitleChange && !sendEmoji);
  const [column, setColumn] = useState<HTMLDivElement | null>(null);
  const layout = useCommentsLayout(column);

  useEffect(() => {
    if (!provider) return;
    return publishPresence(provider, auth.user);
  }, [provider, auth.user]);

  const page = documentPageState({
    record: shouldConnectToWebSocket
      ? { isLoading: docState.isLoading, isNotFound: docState.isNotFound, error: null, hasDocument: true }
      : { isLoading: false, isNotFound: false, error: null, hasDocument: true },
    manager: { isLoading: managerState.isLoading || !manager, is400Error: managerState.is400Error, error: managerState.error },
  });
  if (page.kind === "not-found") return <DocumentNotFound />;
  if (page.kind === "error") return <DocumentLoadError message={page.message} />;
  if (page.kind === "loading" || !manager) return null;

  const permissions = docState.document?.permissions ?? [];
  const canEdit = !shouldConnectToWebSocket || permissions.includes("document::edit");
  const isLocal = managerState.isLocalDocument;
  const mayPopulate = !shouldConnectToWebSocket || isLocal;
  const userPublicId = auth.user?.wosId || null;

  return (
    <div className="editor-column" ref={setColumn} data-comments={layout?.mode} style={commentsLayoutStyle(layout)}>
      <div className="editor-column-inner">
        <DocumentEmojiButton
          key={docState.publicID}
          record={docState.document}
          onSaved={(e) => docState.updateDocumentMetadata({ emojiIcon: e })}
          sendEmoji={sendEmoji ?? saving?.sendEmoji}
          canEdit={canEdit}
        />
        {canEdit && <ReviewBar key={`review-${docState.publicID}`} ydoc={manager.getYDoc()} documentId={docState.publicID} />}
        {/* Comments: their behaviour goes last in the editor, their panel beside it. */}
        <CommentsLayer ydoc={manager.getYDoc()} canEdit={canEdit} userPublicId={userPublicId} isLocal={isLocal} pagePlugins={pagePlugins}>
          {(plugins) => (
            <EditorSurface
              documentId={docState.publicID}
              ydoc={manager.getYDoc()}
              canEdit={canEdit}
              mayPopulate={mayPopulate}
              provider={provider}
              userPublicId={userPublicId}
              isLocalDocument={() => manager.getIsLocalDocument()}
              isStandalone={!shouldConnectToWebSocket}
              handlers={{
                onTitleChange: onTitleChange ?? saving?.onTitleChange,
                onContentChange: (at) => (onContentChange ? onContentChange(at) : saving?.onContentChange()),
              }}
              pagePlugins={plugins}
              ignoreValidationErrors={ignoreErrors}
              onView={onView}
            />
          )}
        </CommentsLayer>
      </div>
      <FontSelector />
    </div>
  );
}
