import { useState } from "react";
import { useNavigate } from "react-router";
import { documentRecords } from "../../service";
import { useDesktopTabs } from "../../tabs/view/DesktopTabsContext";
import { Dialog } from "../../ui/Dialog";

type Delete = (publicID: string) => Promise<{ status: number }>;
const defaultDelete: Delete = async (id) => (await documentRecords.forDocument(id)).delete(id);

export function DeleteDocumentDialog({
  isOpen,
  close,
  publicID,
  deleteDocument = defaultDelete,
}: {
  isOpen: boolean;
  close(): void;
  publicID: string;
  deleteDocument?: Delete;
}) {
  const tabs = useDesktopTabs();
  const navigate = useNavigate();
  const [busy, setBusy] = useState(false);
  const [failed, setFailed] = useState(false);
  const onDelete = async () => {
    setBusy(true);
    setFailed(false);
    try {
      const answer = await deleteDocument(publicID);
      if (answer.status === 200) {
        close();
        if (tabs.isEnabled) tabs.removeDocument(publicID);
        else navigate("/");
        return;
      }
      setFailed(true);
    } catch (error) {
      console.error("[DeleteDocumentDialog] delete failed", error);
      setFailed(true);
    } finally {
      setBusy(false);
    }
  };
  return (
    <Dialog isOpen={isOpen} onClose={close} title="Delete document">
      <p className="dialog-text">Are you sure you want to delete this document? This action cannot be undone.</p>
      {failed && (
        <p className="dialog-error" role="alert">
          The document could not be deleted. Please try again.
        </p>
      )}
      <div className="dialog-actions">
        <button type="button" className="button" onClick={close}>
          Cancel
        </button>
        <button type="button" className="button danger" disabled={busy} onClick={onDelete}>
          Delete
        </button>
      </div>
    </Dialog>
  );
}
