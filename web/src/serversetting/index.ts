import { isDesktopShell } from "../platform/bridge";
import { bridgeServerApi } from "./bridgeApi";
import { ServerModel } from "./serverModel";

export { checkServerAddress } from "./address";
export { ServerModel, restartText, type ServerSnapshot } from "./serverModel";
export type { ServerAddressApi, ServerAddressInfo } from "./types";

let shared: ServerModel | null = null;

/** The one model of the app (the shell keeps one address); null outside the desktop shell. */
export function serverSetting(): ServerModel | null {
  if (!isDesktopShell()) return null;
  if (!shared) {
    shared = new ServerModel(bridgeServerApi);
    void shared.load();
  }
  return shared;
}
