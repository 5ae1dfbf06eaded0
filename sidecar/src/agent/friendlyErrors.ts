// Turns what Claude Code reports into messages the user can act on inside the app (there is no terminal to
// send them to: the program ships inside the app). The raw text stays at the end so that nothing is hidden
// from whoever reads the chat log.
export type AgentErrorKind =
  "not_connected" | "refused_key" | "conversation_gone" | "model" | "usage_limit" | "overloaded" | "billing" | "crashed" | "offline" | "other";

const CONNECT = "Open “Connect the agent” from the chat panel";

const RULES: Array<{ kind: AgentErrorKind; test: RegExp; message: string }> = [
  {
    kind: "not_connected",
    test: /not logged in|please run \/login/i,
    message: `The agent is not connected yet. ${CONNECT} to sign in or enter an API key, then send your message again.`,
  },
  {
    kind: "refused_key",
    test: /invalid api key|authentication_failed|failed to authenticate|authentication_error|permission_error|oauth token (has )?(expired|revoked)|invalid bearer token/i,
    message: `Claude refused the API key or sign-in. ${CONNECT} to enter another key or sign in again, then send your message again.`,
  },
  {
    kind: "conversation_gone",
    test: /no conversation found with session id/i,
    message: "The earlier conversation could not be found in its working folder, so it cannot be continued. Start a new conversation.",
  },
  {
    kind: "model",
    test: /model_not_found|model.*(not found|not exist|not available|not have access)/i,
    message: "The selected model is not available to your Claude account. Pick another model and try again.",
  },
  { kind: "usage_limit", test: /rate_limit|rate limit|usage limit|\(429\)/i, message: "Your Claude usage limit has been reached. Wait a while and try again." },
  {
    kind: "overloaded",
    test: /overloaded|server_error|529|api error: 5\d\d/i,
    message: "Claude is overloaded or unavailable right now. Try again in a moment.",
  },
  {
    kind: "billing",
    test: /billing|credit balance/i,
    message: "Your Claude account has a billing problem. Check your plan or credit balance, then try again.",
  },
  {
    kind: "crashed",
    test: /process exited with code|terminated by signal|stopped unexpectedly/i,
    message: "Claude Code stopped unexpectedly. Send your message again; if this keeps happening, reinstall Tessel Docs.",
  },
  {
    kind: "offline",
    test: /unable to connect to api|UND_ERR_SOCKET|ENOTFOUND|ECONNREFUSED|ECONNRESET|ETIMEDOUT|network|fetch failed|connection error/i,
    message:
      "Claude could not be reached. Check your internet connection (and the address under Advanced in “Connect the agent”, if you set one), then send your message again.",
  },
];

export function classifyAgentError(raw: string): { kind: AgentErrorKind; message: string } {
  const text = raw.trim() || "The agent stopped without saying why";
  const rule = RULES.find((r) => r.test.test(text));
  return rule ? { kind: rule.kind, message: `${rule.message} (${text})` } : { kind: "other", message: `The agent failed: ${text}` };
}

export function friendlyAgentError(raw: string): string {
  return classifyAgentError(raw).message;
}

/** Failures that mean the agent cannot authenticate: the connection status turns to "not connected". */
export const isConnectionLost = (kind: AgentErrorKind) => kind === "not_connected" || kind === "refused_key";
