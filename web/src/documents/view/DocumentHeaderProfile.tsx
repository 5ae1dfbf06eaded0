import { type ReactNode, useState } from "react";
import { useAuth } from "../../auth/view/AuthProvider";
import { useDocumentManager } from "./DocumentManagerProvider";
import { useDocumentState } from "./DocumentProvider";
import { UserAvatar } from "./UserAvatar";
import { fullName } from "../model/fullName";
import { describeExport, exportDocument, saveExport } from "../../export/model";
import type { Space } from "../../storage/currentSpace";
import { CloudIcon, InfoIcon, LaptopIcon } from "../../ui/icons";
import { Menu } from "../../ui/Menu";
import { ConfirmDialog } from "./ConfirmDialog";
import { documentMenuOffer } from "../model/documentMenu";
import { DeleteDocumentDialog } from "./DeleteDocumentDialog";
import { useDocumentTransfer } from "./useDocumentTransfer";

/** The export dialog: asks whether comments go along, then runs the export and says where it went. */
export type ExportDialogSlot = (dialog: { isOpen: boolean; onClose(): void; run(options: { includeComments: boolean }): Promise<string | null> }) => ReactNode;
/** The dialog that explains the local and cloud spaces. */
export type SpaceInfoSlot = (dialog: { isOpen: boolean; close(): void; currentSpace: Space }) => ReactNode;

/**
 * The document page's profile menu: the account, the document's actions and its space.
 * The export and space dialogs belong to their features and are handed in by the page.
 */
export function DocumentHeaderProfile({ exportDialog, spaceInfo }: { exportDialog?: ExportDialogSlot; spaceInfo?: SpaceInfoSlot }) {
  const auth = useAuth();
  const { publicID, document: record } = useDocumentState();
  const { documentManager, isLocalDocument, isLoading, error } = useDocumentManager();
  const contentReady = !!documentManager && !isLoading && !error;
  const [deleting, setDeleting] = useState(false);
  const [info, setInfo] = useState(false);
  const [exporting, setExporting] = useState(false);
  const ydoc = documentManager?.getYDoc() ?? null;
  const transfer = useDocumentTransfer(record, ydoc, isLocalDocument, contentReady);
  const isAdmin = record?.permissions.includes("document::admin") ?? false;
  const offer = documentMenuOffer({ recordLoaded: !!record, contentReady, isLocalDocument, isAdmin });
  const stub = auth.isUsingStubUser;
  const signedIn = auth.isAuthenticated && !stub && auth.user;

  if (!stub && !signedIn) {
    return (
      <button type="button" className="button primary" onClick={() => void auth.handleSignIn()}>
        Sign In
      </button>
    );
  }

  // Asked first (comments in or out), then exported, saved and described in the dialog.
  const download = async ({ includeComments }: { includeComments: boolean }): Promise<string | null> => {
    if (!ydoc || !offer.download) {
      window.alert("Document not loaded. Please try again.");
      return null;
    }
    try {
      const result = await exportDocument(ydoc, record?.title ?? "", isLocalDocument, { includeComments });
      return (await saveExport(result.blob, result.filename)) ? describeExport(result.filename, result.summary) : null;
    } catch (error) {
      console.error("[DocumentHeaderProfile] download failed", error);
      window.alert("Failed to download document. Please try again.");
      return null;
    }
  };

  const name = signedIn ? fullName(auth.user!) : "Local user";
  return (
    <>
      <Menu
        buttonLabel="Document menu"
        className="profile-menu"
        button={signedIn ? <UserAvatar name={auth.user!.email || name} pictureUrl={auth.user!.wosProfilePictureUrl} /> : <UserAvatar name="L" />}
      >
        {(close) => (
          <>
            {signedIn && (
              <div className="menu-section">
                <div className="menu-heading">Signed in as</div>
                <div className="menu-email">{auth.user!.email}</div>
              </div>
            )}
            {stub && (
              <button type="button" role="menuitem" className="menu-item" onClick={() => (close(), void auth.handleSignIn())}>
                Sign in
              </button>
            )}
            <div className="menu-separator" />
            <button type="button" role="menuitem" className="menu-item" disabled={!offer.download} onClick={() => (close(), setExporting(true))}>
              Download as Markdown
            </button>
            <button
              type="button"
              role="menuitem"
              className="menu-item danger"
              title="Delete"
              disabled={!offer.delete}
              onClick={() => (close(), setDeleting(true))}
            >
              Delete document
            </button>
            <div className="menu-separator" />
            <div className="menu-section">
              <div className="menu-heading">
                Space
                <button type="button" role="menuitem" className="icon-button" aria-label="Learn about spaces" onClick={() => setInfo(true)}>
                  <InfoIcon />
                </button>
              </div>
              {offer.space && (
                <div className="menu-space">
                  {offer.space === "Local" ? <LaptopIcon /> : <CloudIcon />} {offer.space}
                </div>
              )}
            </div>
            {signedIn && (
              <>
                {offer.transferTo && (
                  <>
                    <button type="button" role="menuitem" className="menu-item" disabled={transfer.busy} onClick={() => (close(), void transfer.copy())}>
                      Copy to {offer.transferTo}
                    </button>
                    <button type="button" role="menuitem" className="menu-item" disabled={transfer.busy} onClick={() => (close(), transfer.move())}>
                      Move to {offer.transferTo}
                    </button>
                  </>
                )}
                <div className="menu-separator" />
                <button type="button" role="menuitem" className="menu-item" onClick={() => (close(), void auth.logout())}>
                  Sign out
                </button>
              </>
            )}
          </>
        )}
      </Menu>
      {exportDialog?.({ isOpen: exporting, onClose: () => setExporting(false), run: download })}
      <DeleteDocumentDialog isOpen={deleting} close={() => setDeleting(false)} publicID={publicID} />
      {spaceInfo?.({ isOpen: info, close: () => setInfo(false), currentSpace: isLocalDocument ? "local" : "cloud" })}
      <ConfirmDialog
        isOpen={transfer.question !== null}
        title={transfer.question?.title ?? ""}
        text={transfer.question?.text ?? ""}
        confirmLabel={transfer.question?.confirmLabel ?? ""}
        onCancel={transfer.dismiss}
        onConfirm={() => transfer.question?.onConfirm()}
      />
    </>
  );
}
