import { describe, expect, it } from "vitest";
import type { LocalDocumentRecord } from "../storage/local-stores";
import { resolveApiUrl } from "./api-url";
import { createLocalEmulation } from "./local-emulation";
import { createServiceRequest } from "./service-request";

interface Sent {
  url: string;
  init: RequestInit;
}

function env(opts: { space?: "local" | "cloud"; desktop?: boolean; token?: string | null; reply?: () => Response } = {}) {
  const records = new Map<string, LocalDocumentRecord>();
  const notices: string[] = [];
  const sent: Sent[] = [];
  let token = opts.token ?? null;
  const local = createLocalEmulation({
    documents: {
      get: async (id) => records.get(id),
      getAllSortedByUpdatedAt: async () => [...records.values()].sort((a, b) => b.updatedAt.localeCompare(a.updatedAt)),
      add: async (r) => {
        if (records.has(r.publicID)) throw new Error("exists");
        records.set(r.publicID, r);
      },
      put: async (r) => records.set(r.publicID, r),
      delete: async (id) => records.delete(id),
    },
    images: { deleteByDocumentID: async (id) => notices.push(`images-deleted:${id}`) },
    deleteContentDatabase: async (id) => notices.push(`content-deleted:${id}`),
    broadcast: (type, id) => notices.push(`${type}:${id}`),
    search: async (q) => [{ query: q }],
  });
  const request = createServiceRequest({
    isDesktop: () => opts.desktop ?? false,
    getApiUrl: () => "http://svc.test",
    isCurrentSpaceLocal: () => (opts.space ?? "local") === "local",
    isLocalDocument: async (id) => records.has(id),
    local,
    readToken: () => (opts.desktop ? token : null),
    storeToken: (t) => (token = t),
    fetch: (async (url: string, init: RequestInit) => {
      sent.push({ url, init });
      return opts.reply ? opts.reply() : new Response(JSON.stringify({ from: "service" }), { status: 200 });
    }) as typeof fetch,
  });
  const addLocal = (id: string) =>
    records.set(id, { publicID: id, title: "T", emojiIcon: "", createdAt: "2024-01-01T00:00:00.000Z", updatedAt: "2024-01-01T00:00:00.000Z", editedAt: "2024-01-02T00:00:00.000Z" });
  return { request, records, notices, sent, addLocal, token: () => token };
}

const U = (p: string) => `REPLACE_WITH_API_URL${p}`;

describe("serviceRequest routing", () => {
  const cases: [string, "local" | "cloud", string, string, boolean, "local" | "service" | "501" | "throws"][] = [
    // name, space, method, path, path's document is local, expected destination
    ["local id in cloud space", "cloud", "GET", "/document/loc1", true, "local"],
    ["cloud id in cloud space", "cloud", "GET", "/document/cld1", false, "service"],
    ["cloud id in local space", "local", "GET", "/document/cld1", false, "service"],
    ["unknown sub-route of a local id", "cloud", "GET", "/document/loc1/nothing-here", true, "501"],
    ["list in local space", "local", "GET", "/my/documents", false, "local"],
    ["create in local space", "local", "POST", "/document", false, "local"],
    ["create in cloud space", "cloud", "POST", "/document", false, "service"],
    ["list in cloud space", "cloud", "GET", "/my/documents", false, "service"],
    ["auth/me in local space", "local", "GET", "/auth/me", false, "service"],
    ["auth/signout in local space", "local", "POST", "/auth/signout", false, "service"],
    ["auth/callback in local space", "local", "GET", "/auth/callback?code=1", false, "service"],
    ["unknown route in local space", "local", "GET", "/nowhere", false, "throws"],
    ["log in local space", "local", "POST", "/api/log/batch", false, "local"],
    ["log in cloud space", "cloud", "POST", "/api/log", false, "service"],
  ];
  it.each(cases)("%s", async (_n, space, method, path, isLocal, expected) => {
    const e = env({ space });
    if (isLocal) e.addLocal("loc1");
    const call = e.request(U(path), { method });
    if (expected === "throws") {
      await expect(call).rejects.toThrow(`Local mode: ${path} not implemented`);
      return;
    }
    const answer = await call;
    if (expected === "service") {
      expect(e.sent.map((s) => s.url)).toEqual([`http://svc.test${path}`]);
      expect(e.sent[0].init.credentials).toBe("include");
    } else {
      expect(e.sent).toEqual([]);
      if (expected === "501") expect(answer).toEqual({ status: 501, data: { error: `Local mode: ${path} not implemented` }, headers: {} });
      else expect(answer.status).toBe(200);
    }
  });

  it("x-force-server sends a local document's request to the service without the header", async () => {
    const e = env({ space: "local" });
    e.addLocal("loc1");
    await e.request(U("/document/loc1"), { headers: { "x-force-server": "true", "X-Other": "1" } });
    expect(e.sent).toHaveLength(1);
    expect(e.sent[0].init.headers).toEqual({ "X-Other": "1" });
  });

  it("encodes query parameters: null as text, undefined left out", async () => {
    const e = env({ space: "cloud" });
    await e.request(U("/user/public-profile"), { params: { publicIds: "a,b", x: null, y: undefined } });
    expect(e.sent[0].url).toBe("http://svc.test/user/public-profile?publicIds=a%2Cb&x=null");
  });
});

describe("serviceRequest tokens and parsing", () => {
  const sessionReply = () => new Response(null, { status: 204, headers: { "x-workos-session": "fresh" } });

  it("desktop: sends the bearer token and takes a replacement from the answer", async () => {
    const e = env({ space: "cloud", desktop: true, token: "old", reply: sessionReply });
    const answer = await e.request(U("/auth/me"));
    expect((e.sent[0].init.headers as Record<string, string>).Authorization).toBe("Bearer old");
    expect(e.token()).toBe("fresh");
    expect(answer.data).toEqual({});
  });

  it("plain browser: never sends a stored token and ignores the header", async () => {
    const e = env({ space: "cloud", desktop: false, token: "stored", reply: sessionReply });
    await e.request(U("/auth/me"));
    expect((e.sent[0].init.headers as Record<string, string>).Authorization).toBeUndefined();
    expect(e.token()).toBe("stored");
  });

  it("a body that is not JSON fails the call; an empty one is an empty object", async () => {
    const bad = env({ space: "cloud", reply: () => new Response("<html>", { status: 500 }) });
    await expect(bad.request(U("/health"))).rejects.toThrow();
    const empty = env({ space: "cloud", reply: () => new Response("", { status: 200 }) });
    expect((await empty.request(U("/health"))).data).toEqual({});
  });
});

describe("local service emulation", () => {
  it("creates, reads, updates and deletes local documents with notices", async () => {
    const e = env({ space: "local" });
    const created = await e.request<{ publicID: string; title: string; emojiIcon: string }>(U("/document"), { method: "POST" });
    const id = created.data.publicID;
    expect(id).toMatch(/^[1-9a-np-z]{13}$/);
    expect(created.data).toMatchObject({ title: "Untitled", emojiIcon: "📄", version: 1, creatorId: "local-user", viewAccess: "creator", isDeleted: false });

    await new Promise((r) => setTimeout(r, 2));
    const updated = await e.request<{ title: string; emojiIcon: string; updatedAt: string }>(U(`/document/${id}`), {
      method: "PUT",
      body: { emojiIcon: "🎯" },
    });
    expect(updated.data).toMatchObject({ title: "Untitled", emojiIcon: "🎯" });
    expect(updated.data.updatedAt > (created.data as unknown as { updatedAt: string }).updatedAt).toBe(true);

    const deleted = await e.request(U(`/document/${id}`), { method: "DELETE" });
    expect(deleted.status).toBe(200);
    expect(e.notices).toEqual([
      `document-created:${id}`,
      `document-updated:${id}`,
      `images-deleted:${id}`,
      `content-deleted:${id}`,
      `document-deleted:${id}`,
    ]);
    expect(e.sent).toEqual([]);
  });

  it("two updates of one document at once keep both changes", async () => {
    const e = env({ space: "local" });
    const id = (await e.request<{ publicID: string }>(U("/document"), { method: "POST" })).data.publicID;
    await Promise.all([
      e.request(U(`/document/${id}`), { method: "PUT", body: { title: "Trip" } }),
      e.request(U(`/document/${id}`), { method: "PUT", body: { updatedEditedAt: "2026-01-02T03:04:05.000Z" } }),
    ]);
    const record = await e.request<{ title: string; updatedEditedAt: string }>(U(`/document/${id}`));
    expect(record.data).toMatchObject({ title: "Trip", updatedEditedAt: "2026-01-02T03:04:05.000Z" });
  });

  it("answers the fixed routes", async () => {
    const e = env({ space: "local" });
    e.addLocal("loc1");
    const get = async (path: string, method = "GET", body?: unknown) => (await e.request(U(path), { method, body })).data;
    expect(await get("/document/loc1")).toMatchObject({ updatedEditedAt: "2024-01-02T00:00:00.000Z", permissions: ["document::admin", "document::edit", "document::view"] });
    expect(await get("/document/loc1/current-content")).toEqual({ contentAsBase64: "", stateVectorAsBase64: "" });
    expect(await get("/document/loc1/image/presigned-upload", "POST", { key: "k1", contentType: "image/png" })).toEqual({ url: "local://loc1/k1" });
    expect(await get("/health")).toEqual({ status: "healthy", version: "local" });
    expect(await get("/search/multi", "POST", { query: "abc" })).toEqual({ results: [{ query: "abc" }] });
    expect(await get("/spellcheck?text=x")).toEqual({ suggestions: [] });
    expect(await get("/api/log", "POST", {})).toEqual({ success: true });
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
