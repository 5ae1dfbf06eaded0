import { useParams } from "react-router";
import { DocumentManagerProvider, useDocumentManager } from "../../components/DocumentManagerProvider";
import { DocumentProvider, useDocumentState } from "../../components/DocumentProvider";
import { DocumentHeader } from "../../docpage/DocumentHeader";
import { usePublishPresence } from "../../sharing/usePublishPresence";
import { TabMetadataFollower } from "../../tabs/TabMetadataFollower";

function DocumentStatus() {
  const { isNotFound, error: recordError } = useDocumentState();
  const { isLoading, error, is400Error } = useDocumentManager();
  if (isNotFound) return <p className="doc-status" role="alert">This document does not exist or was deleted.</p>;
  if (is400Error) return <p className="doc-status" role="alert">This document could not be opened.</p>;
  if (error) return <p className="doc-status" role="alert">The document could not be loaded: {error.message}</p>;
  if (recordError) return <p className="doc-status" role="alert">{recordError}</p>;
  if (isLoading) return <div className="spinner" role="status" aria-label="Loading document" />;
  return null;
}

function DocumentLayout() {
  usePublishPresence();
  const { document: record } = useDocumentState();
  return (
    <div className="doc-page">
      <DocumentHeader />
      <div className="doc-body">
        {/* The editor's place: it binds to the document manager of this page. */}
        <main className="doc-editor-area" data-slot="editor">
          <DocumentStatus />
          {record && (
            <div className="doc-editor-pending">
              <h1 className="doc-title-preview">
                <span aria-hidden="true">{record.emojiIcon}</span> {record.title.trim() || "Untitled"}
              </h1>
              <p>The editor is not available in this build yet.</p>
            </div>
          )}
        </main>
        {/* The chat panel's place, on the right of the editor. */}
        <aside className="doc-chat-area" data-slot="chat-panel" />
      </div>
    </div>
  );
}

export function DocumentPage() {
  const { publicID } = useParams();
  if (!publicID) return <p className="doc-status">No document id</p>;
  return (
    <DocumentProvider key={publicID} publicID={publicID}>
      <TabMetadataFollower />
      <DocumentManagerProvider publicID={publicID}>
        <DocumentLayout />
      </DocumentManagerProvider>
    </DocumentProvider>
  );
}
