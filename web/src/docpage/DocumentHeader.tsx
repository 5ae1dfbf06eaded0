import type { ReactNode } from "react";
import { Link } from "react-router";
import { useAuth } from "../auth/view/AuthProvider";
import { useDocumentManager } from "../components/DocumentManagerProvider";
import { useDocumentState } from "../components/DocumentProvider";
import { NewButton } from "../dashboard/NewButton";
import { canShare } from "../sharing/model/sharingRules";
import { ShareButton } from "../sharing/view/ShareButton";
import { UsersCurrentlyViewingFile } from "../sharing/view/UsersCurrentlyViewingFile";
import { DocumentHeaderProfile } from "./DocumentHeaderProfile";
import { SearchPopup } from "../search/view/SearchPopup";
import { useSpace } from "../spaces/SpaceProvider";

/**
 * The bar above a document. `chatToggle` is the chat panel's open/close button,
 * given by the chat panel when it is mounted; `beforeCreate` lets it close first.
 */
export function DocumentHeader({ chatToggle, beforeCreate }: { chatToggle?: ReactNode; beforeCreate?: () => void }) {
  const auth = useAuth();
  const { publicID, document, updateDocumentMetadata } = useDocumentState();
  const { documentManager, isLoading, isLocalDocument } = useDocumentManager();
  const { isInLocalMode } = useSpace();
  const shareable = canShare({ isLoading, isLocalDocument, isAuthenticated: auth.isAuthenticated, isUsingStubUser: auth.isUsingStubUser });
  return (
    <header className="doc-header">
      <Link to="/" className="brand" aria-label="Tessel Docs home">
        <img src="/logo.png" alt="" width={26} height={26} />
      </Link>
      {!auth.isLoading && (
        <>
          <div className="doc-header-search">
            <SearchPopup openDocumentId={publicID} local={isInLocalMode} />
          </div>
          <nav className="doc-header-actions" aria-label="Document actions and profile">
            <div role="toolbar" aria-label="Document actions" className="doc-toolbar">
              <UsersCurrentlyViewingFile documentManager={documentManager} />
              <NewButton style="minimal" beforeOpen={beforeCreate} />
              <ShareButton shared={{ publicID, record: document, updateMetadata: updateDocumentMetadata }} offered={shareable} />
              {chatToggle}
              <DocumentHeaderProfile />
            </div>
          </nav>
        </>
      )}
    </header>
  );
}
