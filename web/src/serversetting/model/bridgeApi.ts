import { invoke } from "../../platform/bridge";
import { serviceRequest, serviceUrl } from "../../service";
import { readDesktopToken, removeDesktopToken } from "../../storage/desktopToken";
import type { ServerAddressApi, ServerAddressInfo } from "./types";

/** The server setting through the shell's commands; the shell rejects with plain texts. */
export const bridgeServerApi: ServerAddressApi = {
  get: () => invoke<ServerAddressInfo>("get_service_address"),
  async set(url) {
    try {
      return await invoke<ServerAddressInfo>("set_service_address", { serviceUrl: url });
    } catch (err) {
      throw new Error(typeof err === "string" ? err : String(err));
    }
  },
  async signOut() {
    if (!readDesktopToken(true)) return false;
    // With the token, so that the server ends that session; then it is forgotten either way.
    await serviceRequest(serviceUrl("/auth/signout"), { method: "POST" }).catch(() => undefined);
    await removeDesktopToken();
    return true;
  },
};
