import "./pageStates.css";
import { HomeLink } from "./DocumentNotFound";

/** The page for a document that could not be opened for any other reason. */
export function DocumentLoadError({ message, onHome }: { message: string; onHome?: () => void }) {
  return (
    <div className="editor-page-state" role="alert">
      <h1>Unexpected Error</h1>
      <div className="editor-error-box">
        <div className="editor-error-box-title">Error Message</div>
        <pre>{message}</pre>
      </div>
      <HomeLink onHome={onHome} />
    </div>
  );
}
