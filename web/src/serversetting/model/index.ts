import { isDesktopShell } from "../../platform/bridge";
import { bridgeServerApi } from "./bridgeApi";
import { ServerModel } from "./serverModel";

export { ServerModel, type ServerSnapshot } from "./serverModel";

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
