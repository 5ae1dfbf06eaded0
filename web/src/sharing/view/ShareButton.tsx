import { useState } from "react";
import { ShareIcon } from "../../ui/icons";
import type { SharedDocument } from "../model/sharingRules";
import { SharingDialog } from "./SharingDialog";

/**
 * The header's share button. `offered` is the renderer's `canShare` answer: while it is
 * false nothing shows, but the button stays mounted and keeps whether its dialog is open.
 */
export function ShareButton({ shared, offered }: { shared: SharedDocument; offered: boolean }) {
  const [open, setOpen] = useState(false);
  if (!offered) return null;
  return (
    <>
      <span className="tooltip-host" data-tooltip="Share Document">
        <button type="button" className="icon-button header-button" aria-label="Share document" onClick={() => setOpen(true)}>
          <ShareIcon />
        </button>
      </span>
      {open && <SharingDialog shared={shared} isOpen={open} close={() => setOpen(false)} />}
    </>
  );
}
