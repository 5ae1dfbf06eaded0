import { useState } from "react";
import type { ConnectionModel, ConnectionSnapshot } from "../model";

/** An Anthropic-compatible address (a company gateway, a local proxy), kept in the app's settings. */
export function AdvancedSettings({ model, snap }: { model: ConnectionModel; snap: ConnectionSnapshot }) {
  const saved = snap.connection?.baseUrl ?? "";
  const [url, setUrl] = useState(saved);
  return (
    <details className="agent-connect-advanced">
      <summary>Advanced</summary>
      <form
        className="agent-connect-form"
        onSubmit={(e) => {
          e.preventDefault();
          void model.setBaseUrl(url);
        }}
      >
        <label className="agent-connect-label" htmlFor="agent-base-url">
          API address
        </label>
        <div className="agent-connect-row">
          <input
            id="agent-base-url"
            className="agent-connect-input"
            type="url"
            spellCheck={false}
            placeholder="https://api.anthropic.com"
            value={url}
            onChange={(e) => setUrl(e.target.value)}
            disabled={snap.busy}
          />
          <button type="submit" className="chat-button" disabled={snap.busy || url.trim() === saved}>
            Save
          </button>
        </div>
        <p className="agent-connect-hint">For a company gateway or a local proxy that speaks the Anthropic API. Leave empty for Anthropic.</p>
      </form>
    </details>
  );
}
