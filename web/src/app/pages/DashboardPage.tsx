import { useEffect } from "react";
import { useAuth } from "../../auth/view/AuthProvider";
import { DashboardView } from "../../documents/view/DashboardView";
import { useSpace } from "../../spaces/view/SpaceProvider";
import { HitSnippet } from "../../search/view/HitSnippet";
import { ServerFirstRun } from "../../serversetting/view/ServerFirstRun";
import { DashboardProfile } from "../DashboardProfile";
import { sendHeldOnce } from "./useMetadataSaving";

/** The home page: the document list, with the account menu and the server's first-run question. */
export function DashboardPage() {
  const auth = useAuth();
  const { currentSpace, toggleSpace } = useSpace();
  const signedIn = auth.isAuthenticated && !auth.isUsingStubUser;
  // The list shows edit times: what the last page held as it went is saved first.
  useEffect(sendHeldOnce, []);
  return (
    <DashboardView
      currentSpace={currentSpace}
      toggleSpace={toggleSpace}
      profile={<DashboardProfile />}
      firstRun={<ServerFirstRun signedIn={signedIn} />}
      renderHit={(hit) => <HitSnippet hit={hit} />}
    />
  );
}
