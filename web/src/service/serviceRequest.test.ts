import { describe, expect, it } from "vitest";
import { resolveApiUrl } from "./apiUrl";
import { createServiceRequest } from "./serviceRequest";

interface Sent {
  url: string;
  init: RequestInit;
}

function env(opts: { desktop?: boolean; token?: string | null; reply?: () => Response } = {}) {
  const sent: Sent[] = [];
  let token = opts.token ?? null;
  const request = createServiceRequest({
    isDesktop: () => opts.desktop ?? false,
    getApiUrl: () => "http://svc.test",
    readToken: () => (opts.desktop ? token : null),
    storeToken: (t) => (token = t),
    fetch: (async (url: string, init: RequestInit) => {
      sent.push({ url, init });
      return opts.reply ? opts.reply() : new Response(JSON.stringify({ from: "service" }), { status: 200 });
    }) as typeof fetch,
  });
  return { request, sent, token: () => token };
}

const U = (p: string) => `REPLACE_WITH_API_URL${p}`;

describe("serviceRequest over HTTP", () => {
  it("sends to the base URL with credentials, a JSON body with its type, and keeps other headers", async () => {
    const e = env();
    const answer = await e.request(U("/document/abc"), { method: "put", body: { title: "T" }, headers: { "X-Other": "1" } });
    expect(e.sent.map((s) => s.url)).toEqual(["http://svc.test/document/abc"]);
    expect(e.sent[0].init).toMatchObject({ method: "PUT", credentials: "include", body: '{"title":"T"}' });
    expect(e.sent[0].init.headers).toEqual({ "X-Other": "1", "Content-Type": "application/json" });
    expect(answer).toMatchObject({ status: 200, data: { from: "service" } });
  });

  it("encodes query parameters: null as text, undefined left out", async () => {
    const e = env();
    await e.request(U("/user/public-profile"), { params: { publicIds: "a,b", x: null, y: undefined } });
    expect(e.sent[0].url).toBe("http://svc.test/user/public-profile?publicIds=a%2Cb&x=null");
  });
});

describe("serviceRequest tokens and parsing", () => {
  const sessionReply = () => new Response(null, { status: 204, headers: { "x-workos-session": "fresh" } });

  it("desktop: sends the bearer token and takes a replacement from the answer", async () => {
    const e = env({ desktop: true, token: "old", reply: sessionReply });
    const answer = await e.request(U("/auth/me"));
    expect((e.sent[0].init.headers as Record<string, string>).Authorization).toBe("Bearer old");
    expect(e.token()).toBe("fresh");
    expect(answer.data).toEqual({});
  });

  it("plain browser: never sends a stored token and ignores the header", async () => {
    const e = env({ desktop: false, token: "stored", reply: sessionReply });
    await e.request(U("/auth/me"));
    expect((e.sent[0].init.headers as Record<string, string>).Authorization).toBeUndefined();
    expect(e.token()).toBe("stored");
  });

  it("a body that is not JSON fails the call; an empty one is an empty object", async () => {
    const bad = env({ reply: () => new Response("<html>", { status: 500 }) });
    await expect(bad.request(U("/health"))).rejects.toThrow();
    const empty = env({ reply: () => new Response("", { status: 200 }) });
    expect((await empty.request(U("/health"))).data).toEqual({});
  });
});

describe("getApiUrl", () => {
  it.each([
    ["http://a.test/", undefined, "http://a.test"],
    ["", "https://prod.test", "https://prod.test"],
    [undefined, "https://prod.test", "https://prod.test"],
  ])("build %s, production %s", (build, prod, expected) => {
    expect(resolveApiUrl(build, prod)).toBe(expected);
  });
  it("throws without either", () => {
    expect(() => resolveApiUrl("", undefined)).toThrow("API_URL is not set in the environment");
  });
});
