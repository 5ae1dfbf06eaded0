import type { AgentConnection } from "./types";

const PROVIDERS: Record<string, string> = { bedrock: "Amazon Bedrock", vertex: "Google Vertex AI" };

/** One line saying how the agent is connected; the key appears only as its last four characters. */
export function describeConnection(c: AgentConnection): string {
  if (!c.connected) return c.problem ? "Not connected: the last request was refused." : "Not connected";
  switch (c.method) {
    case "app_key":
      return `Connected with a key ending …${c.keyEnding ?? ""}`;
    case "environment_key":
      return "Connected with ANTHROPIC_API_KEY from the environment";
    case "environment_token":
      return "Connected with ANTHROPIC_AUTH_TOKEN from the environment";
    case "cloud_provider":
      return `Connected through ${PROVIDERS[c.provider ?? ""] ?? "a cloud provider"}`;
    case "account":
      return "Connected with your Claude account";
    default:
      return "Connected";
  }
}

/** Chat errors after which the status is asked again: the agent could not authenticate. */
export function isConnectionError(message: string): boolean {
  return /(The agent is not connected yet|Claude refused the API key or sign-in)/.test(message);
}
