// Profiles and log shipping never leave the machine while the current space is local.
import { afterEach, describe, expect, it, vi } from "vitest";
import { CURRENT_SPACE_KEY } from "../storage/currentSpace";
import { accountRequest, serviceUrl } from ".";

function withSpace(space: string | null) {
  const items = new Map<string, string>(space ? [[CURRENT_SPACE_KEY, space]] : []);
  vi.stubGlobal("localStorage", { getItem: (k: string) => items.get(k) ?? null, setItem: (k: string, v: string) => items.set(k, v) });
  const fetch = vi.fn(async (_input: RequestInfo | URL, _init?: RequestInit) => new Response("{}", { status: 200 }));
  vi.stubGlobal("fetch", fetch);
  return fetch;
}

afterEach(() => vi.unstubAllGlobals());

describe("account requests", () => {
  it.each([["local"], [null]])("are refused without a request in the local space (stored: %s)", async (space) => {
    const fetch = withSpace(space);
    await expect(accountRequest(serviceUrl("/api/log"), { method: "POST", body: {} })).rejects.toThrow("Not sent in the local space: /api/log");
    expect(fetch).not.toHaveBeenCalled();
  });

  it("reach the service in the cloud space", async () => {
    const fetch = withSpace("cloud");
    expect((await accountRequest(serviceUrl("/user/public-profile"), { params: { publicIds: "u1" } })).status).toBe(200);
    expect(fetch).toHaveBeenCalledTimes(1);
    expect(String(fetch.mock.calls[0][0])).toMatch(/\/user\/public-profile\?publicIds=u1$/);
  });
});
