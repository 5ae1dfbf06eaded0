import { type FormEvent, useState, useSyncExternalStore } from "react";
import type { PingPongClient } from "../model/PingPongClient";

const STATUS_TEXT = {
  "disconnected": "Disconnected",
  "connecting": "Connecting…",
  "connected": "Connected",
  "waiting to retry": "Waiting to retry…",
} as const;

export function WsDebugger({ client }: { client: PingPongClient }) {
  const state = useSyncExternalStore(client.subscribe, client.getState);
  const [draft, setDraft] = useState("ping");
  const busy = state.status !== "disconnected";

  const onSend = (event: FormEvent) => {
    event.preventDefault();
    if (draft.length > 0 && client.send(draft)) setDraft("");
  };

  return (
    <main className="wsdebugger">
      <h1>WebSocket Debugger</h1>
      <p className="wsdebugger-endpoint">
        Endpoint: <code>{client.url}</code>
      </p>
      <p className="wsdebugger-status" data-status={state.status} role="status">
        Status: {STATUS_TEXT[state.status]}
      </p>
      <div className="wsdebugger-actions">
        <button type="button" onClick={() => client.connect()} disabled={busy}>
          Connect
        </button>
        <button type="button" onClick={() => client.disconnect()} disabled={!busy}>
          Disconnect
        </button>
        <button type="button" onClick={() => client.clearLog()}>
          Clear log
        </button>
      </div>
      <form className="wsdebugger-send" onSubmit={onSend}>
        <input aria-label="Message to send" value={draft} onChange={(e) => setDraft(e.target.value)} disabled={state.status !== "connected"} />
        <button type="submit" disabled={state.status !== "connected"}>
          Send
        </button>
      </form>
      <ol className="wsdebugger-log" aria-label="Message log">
        {state.log.map((entry) => (
          <li key={entry.id} data-kind={entry.kind}>
            <time>{entry.time.slice(11, 23)}</time> <span>{entry.kind}</span> {entry.text}
          </li>
        ))}
      </ol>
    </main>
  );
}
