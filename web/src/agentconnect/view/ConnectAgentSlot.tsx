import { useEffect, type ReactNode } from "react";
import "./agentconnect.css";
import { ConnectAgentCard } from "./ConnectAgentCard";
import { isConnectionError, type PrepareArgs } from "../model";
import { useConnection } from "./useConnection";

/**
 * Where the chat thread shows either its own content or the card: the card takes the place of an empty thread
 * while the agent is not connected (before the first message, not after it fails), and of any thread when the
 * user asked for it. A failed start that says the agent cannot authenticate asks for the status again.
 */
export function ConnectAgentSlot({ empty, error, prepare, children }: { empty: boolean; error: string | null; prepare: PrepareArgs; children: ReactNode }) {
  const [model, snap] = useConnection();
  const connected = snap.connection?.connected === true;
  const { documentTitle, userProvidedDirectory, model: chatModel, permissionMode } = prepare;
  // A new conversation on screen: its agent starts now, so that the first message finds it ready.
  useEffect(() => {
    if (model && connected && empty) model.prepareSession({ documentTitle, userProvidedDirectory, model: chatModel, permissionMode });
    else if (model && !empty) model.preparedTaken();
  }, [model, connected, empty, documentTitle, userProvidedDirectory, chatModel, permissionMode]);
  useEffect(() => {
    if (model && snap.phase === "unknown") void model.refresh();
  }, [model, snap.phase]);
  useEffect(() => {
    if (model && error && isConnectionError(error)) void model.refresh();
  }, [model, error]);
  if (!model) return <>{children}</>;
  const notConnected = snap.phase === "ready" && snap.connection?.connected === false;
  if (snap.open || (empty && notConnected)) return <ConnectAgentCard model={model} snap={snap} />;
  return <>{children}</>;
}
