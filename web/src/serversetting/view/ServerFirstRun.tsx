import { useState } from "react";
import { ServerField } from "./ServerField";
import { useServerSetting } from "./useServerSetting";
import { dismissFirstRun, firstRunDismissed, isFirstRun } from "../model/firstRun";

/**
 * On the home page until the user chose a server or said "Not now": where the cloud
 * space lives. Once shown it stays for this page, so that the outcome of a choice is read.
 */
export function ServerFirstRun({ signedIn }: { signedIn: boolean }) {
  const [model, snap] = useServerSetting();
  const [dismissed, setDismissed] = useState(firstRunDismissed);
  const [shown, setShown] = useState(false);
  const wanted = !dismissed && !signedIn && isFirstRun(snap);
  if (wanted && !shown) setShown(true);
  if (!model || dismissed || !(shown || wanted)) return null;
  return (
    <section className="server-first-run" aria-labelledby="server-first-run-title" data-testid="server-first-run">
      <div className="server-first-run-head">
        <h2 id="server-first-run-title">Working with a team?</h2>
        <button
          type="button"
          className="server-link-button"
          onClick={() => {
            dismissFirstRun();
            setDismissed(true);
          }}
        >
          Not now
        </button>
      </div>
      <p className="server-first-run-text">
        Documents in the cloud space live on a Tessel Docs server. Enter your team's server to share documents with them, or keep the default. You can change it
        later in the profile menu.
      </p>
      <ServerField model={model} snap={snap} />
    </section>
  );
}
