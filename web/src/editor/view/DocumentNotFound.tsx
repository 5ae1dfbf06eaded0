import "./pageStates.css";

/** The page for a document that does not exist or is not shared with the user. */
export function DocumentNotFound({ onHome }: { onHome?: () => void }) {
  return (
    <div className="editor-page-state" role="alert">
      <h1>404</h1>
      <p className="editor-page-state-title">Document not found</p>
      <p>The document you're looking for doesn't exist or you don't have access to it.</p>
      <HomeLink onHome={onHome} />
    </div>
  );
}

export function HomeLink({ onHome }: { onHome?: () => void }) {
  return (
    <a
      href="/"
      className="editor-page-state-home"
      onClick={(e) => {
        if (!onHome) return;
        // Inside the app's router a full page load would drop every open tab's state.
        e.preventDefault();
        onHome();
      }}
    >
      Go back to dashboard
    </a>
  );
}
