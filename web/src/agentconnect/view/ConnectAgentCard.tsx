import { AccountSignIn } from "./AccountSignIn";
import { AdvancedSettings } from "./AdvancedSettings";
import { ApiKeyForm } from "./ApiKeyForm";
import { describeConnection, type ConnectionModel, type ConnectionSnapshot } from "../model";

/** "Connect the agent": shown in place of an empty thread while the agent cannot authenticate, or when asked for. */
export function ConnectAgentCard({ model, snap }: { model: ConnectionModel; snap: ConnectionSnapshot }) {
  const c = snap.connection;
  return (
    <section className="agent-connect" aria-labelledby="agent-connect-title" data-testid="agent-connect-card">
      <div className="agent-connect-head">
        <h2 id="agent-connect-title">Connect the agent</h2>
        {snap.open ? (
          <button type="button" className="chat-link-button" onClick={() => model.closeCard()}>
            Close
          </button>
        ) : null}
      </div>
      <p className="agent-connect-status" data-testid="agent-connect-status">
        {c ? describeConnection(c) : snap.phase === "unknown" ? "Checking the connection…" : "Not connected"}
      </p>
      {!c?.connected ? <p className="agent-connect-intro">The writing agent needs your Claude account or an Anthropic API key to answer.</p> : null}
      {c?.problem ? <p className="agent-connect-problem">{c.problem}</p> : null}
      {c?.method === "app_key" ? (
        <div className="agent-connect-row">
          <span className="agent-connect-hint">{c.keyStorage === "file" ? "Kept in a file only you can read." : "Kept in your system keyring."}</span>
          <button type="button" className="chat-button" disabled={snap.busy} onClick={() => void model.forgetKey()}>
            Forget key
          </button>
        </div>
      ) : null}
      <AccountSignIn model={model} snap={snap} />
      <ApiKeyForm model={model} snap={snap} />
      <AdvancedSettings key={c?.baseUrl ?? ""} model={model} snap={snap} />
      {snap.error ? (
        <p className="agent-connect-error" role="alert" data-testid="agent-connect-error">
          {snap.error}
        </p>
      ) : null}
    </section>
  );
}
