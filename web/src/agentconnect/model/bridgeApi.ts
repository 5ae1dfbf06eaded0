import { invoke, listen } from "../../platform/bridge";
import type { AgentConnection, AgentConnectionApi, ConnectKeyAnswer } from "./types";

/** The shell's commands and events for the agent's connection. The key goes in once and never comes back. */
export const bridgeConnectionApi: AgentConnectionApi = {
  status: () => invoke<AgentConnection>("get_agent_connection"),
  connectKey: (apiKey, allowFile) => invoke<ConnectKeyAnswer>("connect_agent_key", { apiKey, allowFile }),
  forgetKey: () => invoke<AgentConnection>("forget_agent_key"),
  setBaseUrl: (baseUrl) => invoke<AgentConnection>("set_agent_base_url", { baseUrl }),
  prepareSession: async (args) => {
    await invoke("prepare_chat_session", { ...args });
  },
  startLogin: async (account) => {
    await invoke("start_agent_login", { account });
  },
  cancelLogin: async () => {
    await invoke("cancel_agent_login");
  },
  onLoginFinished: (handler) =>
    listen<{ ok?: unknown; message?: unknown }>("agent-login-finished", (e) =>
      handler({ ok: e.payload?.ok === true, message: typeof e.payload?.message === "string" ? e.payload.message : "" }),
    ),
  onMenuOpen: (handler) => listen("menu-connect-agent", () => handler()),
  onChatError: (handler) =>
    listen<{ error?: unknown }>("chat-error", (e) => {
      if (typeof e.payload?.error === "string") handler(e.payload.error);
    }),
};
