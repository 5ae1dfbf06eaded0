import { useState } from "react";
import type { ConnectionModel, ConnectionSnapshot } from "../model";

/** The key is typed here, handed to the shell once, and cleared; the page keeps no copy. */
export function ApiKeyForm({ model, snap }: { model: ConnectionModel; snap: ConnectionSnapshot }) {
  const [key, setKey] = useState("");
  const submit = async (allowFile: boolean) => {
    if (await model.connectKey(key, allowFile)) setKey("");
  };
  return (
    <form
      className="agent-connect-form"
      onSubmit={(e) => {
        e.preventDefault();
        void submit(false);
      }}
    >
      <label className="agent-connect-label" htmlFor="agent-api-key">
        API key
      </label>
      <div className="agent-connect-row">
        <input
          id="agent-api-key"
          className="agent-connect-input"
          type="password"
          autoComplete="off"
          spellCheck={false}
          placeholder="sk-ant-…"
          value={key}
          onChange={(e) => setKey(e.target.value)}
          disabled={snap.busy}
        />
        <button type="submit" className="chat-button agent-connect-submit" disabled={snap.busy || key.trim() === ""}>
          {snap.busy ? "Checking…" : "Connect"}
        </button>
      </div>
      <p className="agent-connect-hint">Create a key in the Anthropic Console. It is checked with one small request, then kept in your system keyring.</p>
      {snap.keyringMissing ? (
        <div className="agent-connect-warning" role="alert">
          <p>The key works, but no keyring answered (no Secret Service such as GNOME Keyring or KWallet is running), so it could not be kept there.</p>
          <button type="button" className="chat-button" disabled={snap.busy} onClick={() => void submit(true)}>
            Keep it in a file only you can read
          </button>
        </div>
      ) : null}
    </form>
  );
}
