import type { ConnectionModel, ConnectionSnapshot } from "../model";

/** The bundled program's own sign-in with a Claude account; the browser opens through the system's launcher. */
export function AccountSignIn({ model, snap }: { model: ConnectionModel; snap: ConnectionSnapshot }) {
  return (
    <div className="agent-connect-form">
      <span className="agent-connect-label">Claude account</span>
      {snap.signingIn ? (
        <div className="agent-connect-row" role="status">
          <span className="agent-connect-hint">Finish signing in in your browser. This waits up to five minutes.</span>
          <button type="button" className="chat-button" onClick={() => model.cancelLogin()}>
            Cancel
          </button>
        </div>
      ) : (
        <div className="agent-connect-row">
          <span className="agent-connect-hint">Sign in with a Claude subscription in your browser.</span>
          <button
            type="button"
            className="chat-button"
            data-testid="agent-connect-signin"
            disabled={snap.busy}
            onClick={() => void model.startLogin("claudeai")}
          >
            Sign in
          </button>
        </div>
      )}
      {snap.loginMessage ? (
        <p className="agent-connect-error" data-testid="agent-connect-login-message">
          {snap.loginMessage}
        </p>
      ) : null}
    </div>
  );
}
