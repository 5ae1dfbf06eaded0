import assert from "node:assert/strict";
import { describe, it } from "node:test";
import * as Y from "yjs";
import { useService } from "./helpers.ts";

const ctx = useService({ devRoutes: true });

async function devSignIn(user: string): Promise<{ token: string; publicID: string; email: string }> {
  const res = await fetch(`${ctx.svc.url}/dev/sign-in`, { method: "POST", body: JSON.stringify({ user }) });
  return (await res.json()) as { token: string; publicID: string; email: string };
}

function as(token: string | null) {
  const call = async (method: string, path: string, body?: unknown, extra: Record<string, string> = {}) => {
    const headers: Record<string, string> = { ...extra };
    if (token) headers.authorization = `Bearer ${token}`;
    if (body !== undefined) headers["content-type"] = "application/json";
    const res = await fetch(`${ctx.svc.url}${path}`, { method, headers, body: body === undefined ? undefined : JSON.stringify(body) });
    const text = await res.text();
    return { status: res.status, data: text ? (JSON.parse(text) as any) : null };
  };
  return {
    get: (p: string) => call("GET", p),
    post: (p: string, b?: unknown) => call("POST", p, b ?? {}),
    put: (p: string, b: unknown) => call("PUT", p, b),
    del: (p: string, b?: unknown) => call("DELETE", p, b),
  };
}

describe("document records", () => {
  it("creates, lists, updates and deletes with the creator's rights", async () => {
    const ann = await devSignIn("ann");
    const a = as(ann.token);
    const created = await a.post("/document");
    assert.equal(created.status, 200);
    const id = created.data.publicID as string;
    assert.match(id, /^[1-9a-np-z]{13}$/);
    assert.deepEqual(
      { title: created.data.title, creatorId: created.data.creatorId, permissions: created.data.permissions, isDeleted: created.data.isDeleted },
      { title: "Untitled", creatorId: ann.publicID, permissions: ["document::admin", "document::edit", "document::view"], isDeleted: false },
    );
    const updated = await a.put(`/document/${id}`, { title: "Plan", emojiIcon: "🎯", updatedEditedAt: "2026-01-01T00:00:00.000Z" });
    assert.equal(updated.data.title, "Plan");
    assert.equal(updated.data.updatedEditedAt, "2026-01-01T00:00:00.000Z");
    assert.equal((await a.get("/my/documents")).data.map((d: { publicID: string }) => d.publicID).includes(id), true);

    assert.equal((await as(null).get(`/document/${id}`)).status, 401);
    assert.equal((await a.put(`/document/${id}`, { viewAccess: "everyone" })).status, 400);
    assert.equal((await a.del(`/document/${id}`)).data.isDeleted, true);
    assert.equal((await a.get(`/document/${id}`)).status, 404);
    assert.equal((await a.get(`/document/${id}/current-content`)).status, 404);
  });

  it("shares by e-mail: view, edit, revoke; strangers get 403", async () => {
    const owner = as((await devSignIn("owner")).token);
    const bob = await devSignIn("bob");
    const b = as(bob.token);
    const id = (await owner.post("/document")).data.publicID;
    assert.equal((await b.get(`/document/${id}`)).status, 403);
    assert.equal((await b.get(`/document/${id}/current-content`)).status, 403);
    assert.equal((await b.post(`/document/${id}/user-document-access`, { emails: [bob.email], accessType: "edit" })).status, 403);

    assert.equal((await owner.post(`/document/${id}/user-document-access`, { emails: [bob.email], accessType: "view" })).status, 200);
    assert.deepEqual((await b.get(`/document/${id}`)).data.permissions, ["document::view"]);
    assert.equal((await b.put(`/document/${id}`, { title: "x" })).status, 403);
    const access = await owner.get(`/document/${id}/user-document-access`);
    assert.deepEqual(access.data.users, [{ email: bob.email, firstName: "Bob", lastName: "Tester", profilePictureUrl: "", accessType: "view" }]);

    await owner.post(`/document/${id}/user-document-access`, { emails: [bob.email], accessType: "edit" });
    assert.equal((await b.put(`/document/${id}`, { title: "Edited by Bob" })).status, 200);
    assert.equal((await b.put(`/document/${id}`, { viewAccess: "anyone_with_link" })).status, 403);

    await owner.del(`/document/${id}/user-document-access`, { emails: [bob.email] });
    assert.equal((await b.get(`/document/${id}`)).status, 403);
    assert.equal((await owner.post(`/document/${id}/user-document-access`, { emails: ["not-an-address"], accessType: "view" })).status, 400);
  });

  it("answers public profiles, health and spellcheck", async () => {
    const cat = await devSignIn("cat");
    const c = as(cat.token);
    const profiles = await c.get(`/user/public-profile?publicIds=${cat.publicID},null,unknown`);
    assert.deepEqual(profiles.data, [{ publicID: cat.publicID, firstName: "Cat", lastName: "Tester", profilePictureUrl: "" }]);
    assert.equal((await c.get("/spellcheck?text=helo")).data.suggestions.length, 0);
  });
});

describe("images", () => {
  const PNG = Buffer.from([137, 80, 78, 71, 13, 10, 26, 10, 1, 2, 3]);
  const KEY = "0b6a7c1e-2f3d-4a5b-8c6d-7e8f9a0b1c2d";

  it("accepts only the presigned PUT and serves the image publicly without the query", async () => {
    const dan = as((await devSignIn("dan")).token);
    const id = (await dan.post("/document")).data.publicID;
    const presigned = await dan.post(`/document/${id}/image/presigned-upload`, { key: KEY, contentType: "image/png" });
    assert.equal(presigned.status, 200);
    const url = new URL(presigned.data.url);
    assert.equal(url.pathname, `/images/${id}/${KEY}`);

    const tampered = new URL(url);
    tampered.pathname = `/images/${id}/11111111-2222-4333-8444-555555555555`;
    assert.equal((await fetch(tampered, { method: "PUT", headers: { "content-type": "image/png" }, body: PNG })).status, 403);
    assert.equal((await fetch(url, { method: "PUT", headers: { "content-type": "image/gif" }, body: PNG })).status, 400);
    assert.equal((await fetch(url, { method: "PUT", headers: { "content-type": "image/png" }, body: PNG })).status, 200);

    const served = await fetch(`${url.origin}${url.pathname}`);
    assert.equal(served.headers.get("content-type"), "image/png");
    assert.deepEqual(Buffer.from(await served.arrayBuffer()), PNG);
    assert.equal((await dan.post(`/document/${id}/image/presigned-upload`, { key: "../x", contentType: "image/png" })).status, 400);
  });
});

describe("search", () => {
  it("finds title and content chunks of visible documents, grouped, with join fields and filters", async () => {
    const eve = await devSignIn("eve");
    const e = as(eve.token);
    const a = (await e.post("/document")).data.publicID;
    const b = (await e.post("/document")).data.publicID;
    await e.put(`/document/${a}`, { title: "Project analysis" });
    await e.put(`/document/${b}`, { title: "Notes" });
    const doc = new Y.Doc();
    const p = new Y.XmlElement("paragraph");
    p.insert(0, [new Y.XmlText("The project analysis is due. Other things.")]);
    doc.getXmlFragment("prosemirror").insert(0, [p]);
    const update = Buffer.from(Y.encodeStateAsUpdate(doc)).toString("base64");
    assert.equal((await e.post(`/document/${b}/state-update`, { stateVectorAsBase64: "", updateAsBase64: update })).status, 200);
    const other = as((await devSignIn("mallory")).token);
    await other.put(`/document/${(await other.post("/document")).data.publicID}`, { title: "Project secret" });

    const search = (filter: string) =>
      e.post("/search/multi_search", {
        searches: [{ collection: "document_chunks", q: "pro ana", query_by: "content", group_by: "documentId", group_limit: "4", filter_by: filter }],
      });
    const res = await search("$documents(isDeleted:=false)");
    assert.equal(res.status, 200);
    const groups = res.data.results[0].grouped_hits;
    assert.deepEqual(
      groups.map((g: { group_key: string[] }) => g.group_key[0]),
      [a, b],
    );
    const hit = groups[1].hits[0];
    assert.equal(hit.document.contentType, "content");
    assert.equal(hit.document.documents.title, "Notes");
    assert.equal(hit.highlight.content.snippet, "The <mark>project</mark> <mark>analysis</mark> is due.");

    const filtered = await search(`$documents(isDeleted:=false && publicID:!=${a})`);
    assert.deepEqual(
      filtered.data.results[0].grouped_hits.map((g: { group_key: string[] }) => g.group_key[0]),
      [b],
    );
    assert.equal((await search("title:=x")).status, 400);
    assert.equal((await as(null).post("/search/multi_search", { searches: [] })).status, 401);
  });
});
