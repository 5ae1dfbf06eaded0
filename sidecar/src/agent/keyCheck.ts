// One minimal request with a key the user typed, before the app keeps it: a one-token answer from the
// Messages API at the address the agent will use.
export type KeyCheck = { ok: true } | { ok: false; reason: "refused" | "offline" | "gateway" | "unexpected"; message: string };

export const DEFAULT_BASE_URL = "https://api.anthropic.com";
const CHECK_MODEL = "claude-haiku-4-5-20251001";

function apiMessage(body: string): string {
  try {
    const m = (JSON.parse(body) as { error?: { message?: unknown } }).error?.message;
    return typeof m === "string" ? m : "";
  } catch {
    return "";
  }
}

export async function checkApiKey(key: string, baseUrl: string | null, fetchImpl: typeof fetch = fetch, timeoutMs = 20_000): Promise<KeyCheck> {
  const base = (baseUrl || DEFAULT_BASE_URL).replace(/\/+$/, "");
  let res: Response;
  try {
    res = await fetchImpl(`${base}/v1/messages`, {
      method: "POST",
      headers: { "x-api-key": key, "anthropic-version": "2023-06-01", "content-type": "application/json" },
      body: JSON.stringify({ model: CHECK_MODEL, max_tokens: 1, messages: [{ role: "user", content: "ping" }] }),
      signal: AbortSignal.timeout(timeoutMs),
      redirect: "error",
    });
  } catch (err) {
    const cause = (err as { cause?: { code?: string } }).cause?.code ?? (err as Error).name;
    return {
      ok: false,
      reason: "offline",
      message: `Claude could not be reached at ${base} (${cause}). Check your internet connection, or the address under Advanced, and try again.`,
    };
  }
  const body = await res.text().catch(() => "");
  const said = apiMessage(body);
  // 429 and 400 come after the key was accepted: the key is good even if this one request was not.
  if (res.ok || res.status === 429 || (res.status === 400 && said !== "")) return { ok: true };
  if (res.status === 401 || res.status === 403) {
    return {
      ok: false,
      reason: "refused",
      message: `Claude refused this key${said ? ` (${said})` : ""}. Check that you copied the whole key from the Anthropic Console, and that it is still active.`,
    };
  }
  if (said === "" || res.status === 407 || res.status === 502 || res.status === 503 || res.status === 504) {
    return {
      ok: false,
      reason: "gateway",
      message: `A proxy or gateway between you and Claude answered ${res.status} instead of Claude. Check the address under Advanced, or your network's proxy, and try again.`,
    };
  }
  return { ok: false, reason: "unexpected", message: `Claude answered ${res.status}${said ? ` (${said})` : ""}. Try again in a moment.` };
}
