import { useState } from "react";
import { useAuth } from "../../auth/view/AuthProvider";
import { CloudIcon, InfoIcon, LaptopIcon } from "../../ui/icons";
import { SpaceInfoDialog } from "./SpaceInfoDialog";
import { useSpace } from "./SpaceProvider";

/** The "Space" row of the profile menus: Local, a switch, Cloud. */
export function SpaceSwitch() {
  const auth = useAuth();
  const { currentSpace, toggleSpace } = useSpace();
  const [info, setInfo] = useState(false);
  const other = currentSpace === "local" ? "cloud" : "local";
  const cloudBlocked = other === "cloud" && (!auth.isAuthenticated || auth.isUsingStubUser);
  return (
    <div className="menu-section space-switch">
      <div className="menu-heading">
        Space
        <button type="button" role="menuitem" className="icon-button" aria-label="Learn about spaces" onClick={() => setInfo(true)}>
          <InfoIcon />
        </button>
      </div>
      <div className="space-switch-row">
        <span className={currentSpace === "local" ? "on" : ""}>
          <LaptopIcon /> Local
        </span>
        <button
          type="button"
          // Inside a menu a switch is a checkable menu item (a plain switch role is not allowed there).
          role="menuitemcheckbox"
          aria-checked={currentSpace === "cloud"}
          aria-label={`Switch to ${other} space`}
          className="switch"
          disabled={cloudBlocked}
          onClick={toggleSpace}
        >
          <span className="switch-knob" />
        </button>
        <span className={currentSpace === "cloud" ? "on" : ""}>
          <CloudIcon /> Cloud
        </span>
      </div>
      <SpaceInfoDialog isOpen={info} close={() => setInfo(false)} currentSpace={currentSpace} />
    </div>
  );
}
