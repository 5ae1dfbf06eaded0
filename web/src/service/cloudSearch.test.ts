import { afterAll, beforeAll, describe, expect, it } from "vitest";
import * as Y from "yjs";
import { createCloudSearchClient, headerSearchFilter, searchNode, searchTransport } from "./cloudSearch";
import { startStandIn, type StandIn } from "./testing/standIn";

let svc: StandIn;
beforeAll(async () => {
  svc = await startStandIn({ devRoutes: true });
}, 30_000);
afterAll(async () => svc?.stop());

describe("cloud search client", () => {
  it.each([
    ["http://a.test:8787", { host: "a.test", port: 8787, protocol: "http" }],
    ["https://a.test", { host: "a.test", port: 443, protocol: "https" }],
    ["http://a.test", { host: "a.test", port: 80, protocol: "http" }],
  ])("search node of %s", (url, expected) => {
    expect(searchNode(url)).toEqual({ ...expected, path: "/search" });
  });

  it("gives up on a request after the library's time-out instead of waiting forever", async () => {
    let sawAbort = false;
    const hanging: typeof fetch = (_u, init) =>
      new Promise((_resolve, reject) => {
        init?.signal?.addEventListener("abort", () => {
          sawAbort = true;
          reject(new DOMException("aborted", "AbortError"));
        });
      });
    const send = searchTransport({ fetch: hanging, token: () => null });
    await expect(send({ url: "http://a.test/search", method: "post", timeout: 30 })).rejects.toThrow("timeout of 30ms exceeded");
    expect(sawAbort).toBe(true);
  });

  it("searches the stand-in with the bearer token, excluding the open document", async () => {
    const { token } = await svc.signIn("seeker");
    const auth = { "authorization": `Bearer ${token}`, "content-type": "application/json" };
    const create = async (title: string, text?: string) => {
      const id = ((await (await fetch(`${svc.url}/document`, { method: "POST", headers: auth })).json()) as { publicID: string }).publicID;
      await fetch(`${svc.url}/document/${id}`, { method: "PUT", headers: auth, body: JSON.stringify({ title }) });
      if (text) {
        const doc = new Y.Doc();
        const p = new Y.XmlElement("paragraph");
        p.insert(0, [new Y.XmlText(text)]);
        doc.getXmlFragment("prosemirror").insert(0, [p]);
        const updateAsBase64 = Buffer.from(Y.encodeStateAsUpdate(doc)).toString("base64");
        await fetch(`${svc.url}/document/${id}/state-update`, {
          method: "POST",
          headers: auth,
          body: JSON.stringify({ stateVectorAsBase64: "", updateAsBase64 }),
        });
      }
      return id;
    };
    const open = await create("Budget open");
    const other = await create("Notes", "The budget is tight.");

    const sent: string[] = [];
    const client = createCloudSearchClient({
      apiUrl: svc.url,
      transport: {
        fetch: async (i, init) => {
          sent.push(`${init?.method} ${String(i)} ${(init?.headers as Record<string, string>).Authorization}`);
          return fetch(i, init);
        },
        token: () => token,
      },
    });
    const response = await client.search([
      { indexName: "document_chunks", params: { query: "budg", filters: headerSearchFilter(open), highlightPreTag: "<mark>", highlightPostTag: "</mark>" } },
    ] as never);
    const hits = (response as { results: { hits: Record<string, any>[] }[] }).results[0].hits;
    expect(hits.map((h) => [h.documentId, h.contentType, h.content])).toEqual([[other, "content", "The budget is tight."]]);
    expect(hits[0].documents.title).toBe("Notes");
    expect(hits[0]._highlightResult.content.value).toContain("<mark>budget</mark>");
    expect(sent[0]).toMatch(new RegExp(`^POST ${svc.url}/search/multi_search.* Bearer ${token}$`));
  });
});
