import "./DocumentPage.css";
import { lazy, Suspense } from "react";
import { useNavigate } from "react-router";
import { DocumentLoadError } from "../../editor/view/DocumentLoadError";
import { DocumentNotFound } from "../../editor/view/DocumentNotFound";
import { documentPageState } from "../../editor/documentPageState";
import { useAuth } from "../../auth/view/AuthProvider";
import { DocumentManagerProvider, useDocumentManager } from "../../documents/view/DocumentManagerProvider";
import { DocumentProvider, useDocumentState } from "../../documents/view/DocumentProvider";
import { ChatPanelProvider, useChatPanelActions } from "../../chat/view/ChatPanelProvider";
import { ChatPanelToggle } from "../../chat/view/ChatPanelToggle";
import { DocumentChatPanel } from "./DocumentChatPanel";
import { ExportDialog } from "../../export/view/ExportDialog";
import { SpaceInfoDialog } from "../../spaces/view/SpaceInfoDialog";
import { useSpace } from "../../spaces/view/SpaceProvider";
import { canShare } from "../../sharing/model/sharingRules";
import { ShareButton } from "../../sharing/view/ShareButton";
import { UsersCurrentlyViewingFile } from "../../sharing/view/UsersCurrentlyViewingFile";
import { SearchPopup } from "../../search/view/SearchPopup";
import { DocumentHeader } from "../../documents/view/DocumentHeader";
import { useDesktopTabs } from "../../tabs/view/DesktopTabsContext";
import { TabMetadataFollower } from "../../tabs/view/TabMetadataFollower";

// The editor is the page's heaviest part: it loads when a document opens.
const Editor = lazy(() => import("./Editor").then((m) => ({ default: m.Editor })));

function usePageState() {
  const record = useDocumentState();
  const manager = useDocumentManager();
  return documentPageState({
    record: { isLoading: record.isLoading, isNotFound: record.isNotFound, error: record.error, hasDocument: record.document !== null },
    manager: { isLoading: manager.isLoading, is400Error: manager.is400Error, error: manager.error },
  });
}

function DocumentStatus() {
  const page = usePageState();
  const navigate = useNavigate();
  const home = () => navigate("/");
  if (page.kind === "not-found") return <DocumentNotFound onHome={home} />;
  if (page.kind === "error") return <DocumentLoadError message={page.message} onHome={home} />;
  if (page.kind === "loading") return <div className="spinner" role="status" aria-label="Loading document" />;
  return null;
}

function DocumentLayout() {
  const { publicID, document, updateDocumentMetadata } = useDocumentState();
  const { documentManager, isLoading, isLocalDocument } = useDocumentManager();
  const auth = useAuth();
  const { isInLocalMode } = useSpace();
  const page = usePageState();
  const chat = useChatPanelActions();
  const shareable = canShare({ isLoading, isLocalDocument, isAuthenticated: auth.isAuthenticated, isUsingStubUser: auth.isUsingStubUser });
  return (
    <div className="doc-page" data-document-id={publicID}>
      {/* A new document opens with the panel closed, stored so for this one. */}
      <DocumentHeader
        search={<SearchPopup openDocumentId={publicID} local={isInLocalMode} />}
        viewers={<UsersCurrentlyViewingFile documentManager={documentManager} />}
        share={<ShareButton shared={{ publicID, record: document, updateMetadata: updateDocumentMetadata }} offered={shareable} />}
        chatToggle={<ChatPanelToggle />}
        exportDialog={(dialog) => <ExportDialog {...dialog} />}
        spaceInfo={(dialog) => <SpaceInfoDialog {...dialog} />}
        beforeCreate={() => chat.setChatPanelExpanded(false)}
      />
      <div className="doc-body">
        {/* The editor's place: it binds to the document manager of this page. */}
        <main className="doc-editor-area" data-slot="editor">
          <DocumentStatus />
          {page.kind === "ready" && (
            <Suspense fallback={null}>
              <Editor />
            </Suspense>
          )}
        </main>
        {/* The chat panel's place, on the right of the editor. */}
        <aside className="doc-chat-area" data-slot="chat-panel">
          <DocumentChatPanel />
        </aside>
      </div>
    </div>
  );
}

function FollowTabMetadata() {
  const { publicID, document, isNotFound } = useDocumentState();
  return <TabMetadataFollower publicID={publicID} title={document?.title} emojiIcon={document?.emojiIcon} isNotFound={isNotFound} />;
}

/** The page of one document; the window's page host decides when it is on screen. */
export function DocumentPage({ publicID }: { publicID: string }) {
  const { renameListedDocument } = useDesktopTabs();
  return (
    <DocumentProvider
      key={publicID}
      publicID={publicID}
      // A title typed just before leaving reaches the tab, which the follower's delay would miss.
      onMetadataChange={({ title, emojiIcon }) => renameListedDocument({ publicID, title, emojiIcon })}
    >
      <FollowTabMetadata />
      <DocumentManagerProvider publicID={publicID}>
        <ChatPanelProvider documentPublicId={publicID}>
          <DocumentLayout />
        </ChatPanelProvider>
      </DocumentManagerProvider>
    </DocumentProvider>
  );
}
