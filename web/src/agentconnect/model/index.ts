import { isDesktopShell } from "../../platform/bridge";
import { bridgeConnectionApi } from "./bridgeApi";
import { ConnectionModel } from "./connectionModel";

export { ConnectionModel, type ConnectionSnapshot } from "./connectionModel";
export { describeConnection, isConnectionError } from "./describe";
export type { PrepareArgs } from "./types";

let shared: ConnectionModel | null = null;

/** The one model of the app (the shell has one agent); null outside the desktop shell, where there is no agent. */
export function agentConnection(): ConnectionModel | null {
  if (!isDesktopShell()) return null;
  if (!shared) {
    shared = new ConnectionModel(bridgeConnectionApi);
    shared.attach();
  }
  return shared;
}
