// Turns what Claude Code reports into messages the user can act on. The raw text stays at the end so that
// nothing is hidden from whoever reads the chat log.
const RULES: Array<{ test: RegExp; message: string }> = [
  { test: /not logged in|please run \/login|authentication_failed|invalid api key|oauth token/i, message: "Claude Code is not signed in. Open a terminal, run `claude` and sign in with /login, then send your message again." },
  { test: /no conversation found with session id/i, message: "The earlier conversation could not be found in its working folder, so it cannot be continued. Start a new conversation." },
  { test: /model_not_found|model.*(not found|not exist|not available|not have access)/i, message: "The selected model is not available to your Claude account. Pick another model and try again." },
  { test: /rate_limit|rate limit|usage limit/i, message: "Your Claude usage limit has been reached. Wait a while and try again." },
  { test: /overloaded|server_error|529|api error: 5\d\d/i, message: "Claude is overloaded or unavailable right now. Try again in a moment." },
  { test: /billing|credit balance/i, message: "Your Claude account has a billing problem. Check your plan or credit balance, then try again." },
  { test: /process exited with code|terminated by signal|stopped unexpectedly/i, message: "Claude Code stopped unexpectedly. Send your message again; if this keeps happening, reinstall Tessel Docs." },
  { test: /ENOTFOUND|ECONNREFUSED|ETIMEDOUT|network|fetch failed|connection error/i, message: "Claude could not be reached. Check your internet connection and try again." },
];

export function friendlyAgentError(raw: string): string {
  const text = raw.trim() || "The agent stopped without saying why";
  const rule = RULES.find((r) => r.test.test(text));
  return rule ? `${rule.message} (${text})` : `The agent failed: ${text}`;
}
