import type { ReactNode } from "react";
import { Link } from "react-router";
import { useAuth } from "../auth/view/AuthProvider";
import { useDocumentState } from "../components/DocumentProvider";
import { NewButton } from "../dashboard/NewButton";
import { ShareButton } from "../sharing/ShareButton";
import { UsersCurrentlyViewingFile } from "../sharing/UsersCurrentlyViewingFile";
import { DocumentHeaderProfile } from "./DocumentHeaderProfile";
import { SearchPopup } from "./SearchPopup";

/**
 * The bar above a document. `chatToggle` is the chat panel's open/close button,
 * given by the chat panel when it is mounted; `beforeCreate` lets it close first.
 */
export function DocumentHeader({ chatToggle, beforeCreate }: { chatToggle?: ReactNode; beforeCreate?: () => void }) {
  const auth = useAuth();
  const { publicID } = useDocumentState();
  return (
    <header className="doc-header">
      <Link to="/" className="brand" aria-label="Tessel Docs home">
        <img src="/logo.png" alt="" width={26} height={26} />
      </Link>
      {!auth.isLoading && (
        <>
          <div className="doc-header-search">
            <SearchPopup openDocumentId={publicID} />
          </div>
          <nav className="doc-header-actions" aria-label="Document actions and profile">
            <div role="toolbar" aria-label="Document actions" className="doc-toolbar">
              <UsersCurrentlyViewingFile />
              <NewButton style="minimal" beforeOpen={beforeCreate} />
              <ShareButton />
              {chatToggle}
              <DocumentHeaderProfile />
            </div>
          </nav>
        </>
      )}
    </header>
  );
}
