import { useState } from "react";
import { useAuth } from "../auth/AuthProvider";
import { useDocumentManager } from "../documents/view/DocumentManagerProvider";
import { ShareIcon } from "../ui/icons";
import { SharingDialog } from "./SharingDialog";

export function ShareButton() {
  const auth = useAuth();
  const { isLocalDocument, isLoading } = useDocumentManager();
  const [open, setOpen] = useState(false);
  if (isLoading || isLocalDocument || !auth.isAuthenticated || auth.isUsingStubUser) return null;
  return (
    <>
      <span className="tooltip-host" data-tooltip="Share Document">
        <button type="button" className="icon-button header-button" aria-label="Share document" onClick={() => setOpen(true)}>
          <ShareIcon />
        </button>
      </span>
      {open && <SharingDialog isOpen={open} close={() => setOpen(false)} />}
    </>
  );
}
