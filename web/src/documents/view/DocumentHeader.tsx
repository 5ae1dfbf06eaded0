import "./documents.css";
import type { ReactNode } from "react";
import { Link } from "react-router";
import { useAuth } from "../../auth/view/AuthProvider";
import { NewButton } from "./NewButton";
import { DocumentHeaderProfile, type ExportDialogSlot, type SpaceInfoSlot } from "./DocumentHeaderProfile";

/**
 * The bar above a document. The parts other features draw are handed in by the page:
 * the search box, who else is viewing, the share button and the chat panel's
 * open/close button, and the profile menu's export and space dialogs; `beforeCreate` lets
 * the chat panel close before a new document opens.
 */
export function DocumentHeader({
  search,
  viewers,
  share,
  chatToggle,
  exportDialog,
  spaceInfo,
  beforeCreate,
}: {
  search?: ReactNode;
  viewers?: ReactNode;
  share?: ReactNode;
  chatToggle?: ReactNode;
  exportDialog?: ExportDialogSlot;
  spaceInfo?: SpaceInfoSlot;
  beforeCreate?: () => void;
}) {
  const auth = useAuth();
  return (
    <header className="doc-header">
      <Link to="/" className="brand" aria-label="Tessel Docs home">
        <img src="/logo.png" alt="" width={26} height={26} />
      </Link>
      {!auth.isLoading && (
        <>
          <div className="doc-header-search">{search}</div>
          <nav className="doc-header-actions" aria-label="Document actions and profile">
            <div role="toolbar" aria-label="Document actions" className="doc-toolbar">
              {viewers}
              <NewButton style="minimal" beforeOpen={beforeCreate} />
              {share}
              {chatToggle}
              <DocumentHeaderProfile exportDialog={exportDialog} spaceInfo={spaceInfo} />
            </div>
          </nav>
        </>
      )}
    </header>
  );
}
