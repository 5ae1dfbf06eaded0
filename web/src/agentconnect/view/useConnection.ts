import { useSyncExternalStore } from "react";
import { agentConnection, type ConnectionModel, type ConnectionSnapshot } from "../model";

const idle: ConnectionSnapshot = {
  phase: "unavailable",
  connection: null,
  open: false,
  busy: false,
  error: null,
  keyringMissing: false,
  signingIn: false,
  loginMessage: null,
};
const noop = () => () => {};

/** The shared model and its snapshot; outside the desktop shell, no model and an idle snapshot. */
export function useConnection(model: ConnectionModel | null = agentConnection()): [ConnectionModel | null, ConnectionSnapshot] {
  const snap = useSyncExternalStore(model ? model.subscribe : noop, model ? model.getSnapshot : () => idle);
  return [model, snap];
}
