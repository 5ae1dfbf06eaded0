import { useConnection } from "./useConnection";

/** The composer's way to the card at any time; marked while the agent is not connected. */
export function ConnectAgentButton() {
  const [model, snap] = useConnection();
  if (!model) return null;
  const off = snap.phase === "ready" && snap.connection?.connected === false;
  return (
    <button
      type="button"
      className={`chat-link-button agent-connect-composer${off ? " agent-connect-composer-off" : ""}`}
      title="Connect the agent"
      onClick={() => model.openCard()}
    >
      {off ? "Connect the agent" : "Connection"}
    </button>
  );
}
