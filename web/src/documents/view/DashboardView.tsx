import "./documents.css";
import { type ReactNode, useCallback } from "react";
import { Link } from "react-router";
import { useAuth } from "../../auth/view/AuthProvider";
import { FontSelector } from "../../ui/FontSelector";
import { LoadingScreen } from "../../ui/LoadingScreen";
import { documentRecords } from "../../service";
import type { Space } from "../../storage/currentSpace";
import { CloudIcon, LaptopIcon } from "../../ui/icons";
import { DocumentList } from "./DocumentList";
import type { RenderHit } from "./DocumentListEntry";
import { type LoadMyDocuments, useMyDocuments } from "./useMyDocuments";

const defaultLoad: LoadMyDocuments = () => documentRecords.forSpace().list();

/**
 * The home page of one space. The frame hands in the space and its switch, and the parts
 * other features draw: the profile menu in the header and the server's first-run question.
 */
export function DashboardView({
  currentSpace,
  toggleSpace,
  profile,
  firstRun,
  renderHit,
  load = defaultLoad,
}: {
  currentSpace: Space;
  toggleSpace(): void;
  profile?: ReactNode;
  firstRun?: ReactNode;
  renderHit: RenderHit;
  load?: LoadMyDocuments;
}) {
  const auth = useAuth();
  const signedIn = auth.isAuthenticated && !auth.isUsingStubUser;
  const enabled = !auth.isLoading && !(currentSpace === "cloud" && !auth.isAuthenticated);
  const stableLoad = useCallback(() => load(), [load]);
  const list = useMyDocuments(stableLoad, currentSpace, enabled, `${auth.isAuthenticated}:${auth.isUsingStubUser}`);

  if (auth.isLoading) return <LoadingScreen />;

  const switchTitle = currentSpace === "cloud" ? "Switch to Local Space" : signedIn ? "Switch to Cloud Space" : "Sign in to switch to Cloud Space";
  return (
    <div className="dashboard">
      <header className="dashboard-header">
        <Link to="/" className="brand">
          {/* The heading beside it names the link; the picture is decoration. */}
          <img src="/logo.png" alt="" width={28} height={28} />
          <h1 className="brand-name">Tessel Docs</h1>
        </Link>
        <div className="dashboard-header-end">
          <button
            type="button"
            className="space-button"
            // The visible "Local space" names it; what a press does is its description.
            title={switchTitle}
            aria-description={switchTitle}
            disabled={!signedIn}
            onClick={toggleSpace}
          >
            {currentSpace === "local" ? <LaptopIcon /> : <CloudIcon />}
            <span>{currentSpace === "local" ? "Local space" : "Cloud space"}</span>
          </button>
          {profile}
        </div>
      </header>
      <main className="dashboard-main">
        {firstRun}
        <h2 className="dashboard-title">{currentSpace === "local" ? "Documents on this device" : "Your cloud documents"}</h2>
        <DocumentList
          documents={list.documents}
          isLoading={list.isLoading && list.documents.length === 0}
          error={list.error}
          space={currentSpace}
          renderHit={renderHit}
        />
      </main>
      <FontSelector />
    </div>
  );
}
