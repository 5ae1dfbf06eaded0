import "./DashboardProfile.css";
import { useState } from "react";
import { useAuth } from "../auth/view/AuthProvider";
import { ServerDialog } from "../serversetting/view/ServerDialog";
import { useServerSetting } from "../serversetting/view/useServerSetting";
import { SpaceSwitch } from "../spaces/view/SpaceSwitch";
import { ChevronDownIcon } from "../ui/icons";
import { Menu } from "../ui/Menu";
import { fullName } from "../documents/model/fullName";
import { UserAvatar } from "../documents/view/UserAvatar";

/** The home page's profile menu: the account, the space switch and the server. */
export function DashboardProfile() {
  const auth = useAuth();
  const [server, setServer] = useState(false);
  const [serverModel, serverSnap] = useServerSetting();
  if (auth.isLoading) return null;
  const signedIn = auth.isAuthenticated && !auth.isUsingStubUser && auth.user;
  const name = signedIn ? fullName(auth.user!) : "";
  const button = signedIn ? (
    <span className="profile-button">
      {/* The name beside it says who this is; the initials would only be read twice. */}
      <span aria-hidden="true">
        <UserAvatar name={auth.user!.email || name} pictureUrl={auth.user!.wosProfilePictureUrl} />
      </span>
      <span className="profile-name">{name}</span>
      <ChevronDownIcon />
    </span>
  ) : (
    <span className="profile-button">
      <span className="profile-name">Sign in to access cloud space</span>
      <ChevronDownIcon />
    </span>
  );
  const serverHost = serverSnap.info ? hostOf(serverSnap.info.serviceUrl) : "";
  return (
    <>
      {/* The visible name is part of the button's name, so a user who says what they see (voice control) reaches it. */}
      <Menu button={button} buttonLabel={signedIn ? `Your profile: ${name}` : "Sign in to access cloud space"} className="profile-menu">
        {(close) => (
          <>
            <SpaceSwitch />
            {serverModel ? (
              <button type="button" role="menuitem" className="menu-item server-menu-item" onClick={() => (close(), setServer(true))}>
                Server{serverHost ? <span className="server-menu-host"> {serverHost}</span> : null}
              </button>
            ) : null}
            <div className="menu-separator" />
            {signedIn ? (
              <>
                <div className="menu-section">
                  <div className="menu-heading">Signed in as</div>
                  <div className="menu-email">{auth.user!.email}</div>
                </div>
                <button type="button" role="menuitem" className="menu-item" onClick={() => (close(), void auth.logout())}>
                  Sign out
                </button>
              </>
            ) : (
              <button type="button" role="menuitem" className="menu-item" onClick={() => (close(), void auth.handleSignIn())}>
                Sign in
              </button>
            )}
          </>
        )}
      </Menu>
      <ServerDialog isOpen={server} close={() => setServer(false)} />
    </>
  );
}

function hostOf(url: string): string {
  try {
    return new URL(url).host;
  } catch {
    return url;
  }
}
