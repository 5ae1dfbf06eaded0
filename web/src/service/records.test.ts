// One table of behaviours every home of document records must show: the local
// store (IndexedDB and the real SQLite index run in this thread) and the cloud
// service (the stand-in, over HTTP).
import "fake-indexeddb/auto";
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import type { DocumentRecords } from "../records/types";
import { LocalFTS5Search } from "../search/model/localFts5Search";
import { inProcessWorker } from "../search/model/testing/inProcessWorker";
import { deleteDatabase } from "../storage/localDb";
import { createLocalRecords } from "../storage/localRecords";
import { localDocuments, localImages, searchCache } from "../storage/localStores";
import { MetadataChannel } from "../storage/metadataChannel";
import { DASHBOARD_FILTER, createCloudSearchClient } from "./cloudSearch";
import { cloudSearch } from "./cloudSearchHits";
import { createCloudRecords } from "./cloudRecords";
import { createDocumentClient } from "./documentClient";
import { createServiceRequest } from "./serviceRequest";
import { startStandIn, type StandIn } from "./testing/standIn";

const PNG = new Uint8Array([137, 80, 78, 71, 13, 10, 26, 10, 0, 1]);
const IMAGE_ID = "aaaaaaaa-1111-4111-8111-111111111111";

interface Home {
  records: DocumentRecords;
  /** The bytes an image address stored by `storeImage` gives back. */
  readImage(url: string): Promise<Uint8Array>;
  /** An id this home has never seen. */
  unknownId: string;
}

let svc: StandIn;
let localIndex: LocalFTS5Search;
const notices: string[] = [];
const homes: Record<"local" | "cloud", Home> = {} as never;

beforeAll(async () => {
  svc = await startStandIn({ devRoutes: true });
  const { token } = await svc.signIn("records");

  const channel = new MetadataChannel(`records-test-${Math.random()}`);
  localIndex = new LocalFTS5Search({
    createWorker: () => inProcessWorker(),
    documents: localDocuments,
    cache: searchCache,
    loadContentSentences: async () => [],
    channel,
    alert: () => {},
  });
  homes.local = {
    records: createLocalRecords({
      documents: localDocuments,
      images: localImages,
      deleteContentDatabase: deleteDatabase,
      broadcast: (type, publicID) => {
        notices.push(`${type}:${publicID}`);
        channel.broadcast({ type, publicID, timestamp: Date.now() });
      },
      search: (q) => localIndex.search(q),
    }),
    async readImage(url) {
      const image = await localImages.get(url.split("/").pop()!);
      return new Uint8Array(await image!.blob.arrayBuffer());
    },
    unknownId: "zzzzzzzzzzzzz",
  };

  const request = createServiceRequest({
    isDesktop: () => true,
    getApiUrl: () => svc.url,
    readToken: () => token,
    storeToken: () => {},
    fetch: (i, init) => fetch(i, init),
  });
  const search = cloudSearch(
    createCloudSearchClient({ apiUrl: svc.url, transport: { fetch: (i, init) => fetch(i, init), token: () => token } }),
    DASHBOARD_FILTER,
  );
  homes.cloud = {
    records: createCloudRecords({ client: createDocumentClient(request), search, fetch: (i, init) => fetch(i, init) }),
    // The stand-in serves its public image addresses over plain http.
    readImage: async (url) => new Uint8Array(await (await fetch(url.replace("https:", "http:"))).arrayBuffer()),
    unknownId: "no-such-document",
  };
}, 30_000);

afterAll(async () => {
  await localIndex?.destroy();
  await svc?.stop();
});

const tick = () => new Promise((r) => setTimeout(r, 5));

describe.each(["local", "cloud"] as const)("%s document records", (name) => {
  const home = () => homes[name];

  it("create, get, list, update and delete one document", async () => {
    const { records } = home();
    const created = await records.create();
    expect(created.status).toBe(200);
    expect(created.data).toMatchObject({ title: "Untitled", isDeleted: false });
    const id = created.data.publicID;
    expect((await records.get(id)).data).toMatchObject({ publicID: id, title: "Untitled" });
    expect((await records.list()).data.map((r) => r.publicID)).toContain(id);

    await tick();
    const updated = await records.update(id, { emojiIcon: "🎯" });
    expect(updated.status).toBe(200);
    expect(updated.data).toMatchObject({ title: "Untitled", emojiIcon: "🎯" });
    expect(updated.data!.updatedAt > created.data.updatedAt).toBe(true);
    expect((await records.get(id)).data).toMatchObject({ emojiIcon: "🎯" });

    const deleted = await records.delete(id);
    expect(deleted.status).toBe(200);
    expect((await records.get(id)).status).toBe(404);
    expect((await records.list()).data.map((r) => r.publicID)).not.toContain(id);
  });

  it.each([
    ["get", (r: DocumentRecords, id: string) => r.get(id)],
    ["update", (r: DocumentRecords, id: string) => r.update(id, { title: "Nobody" })],
    ["delete", (r: DocumentRecords, id: string) => r.delete(id)],
  ])("%s of an unknown document answers 404", async (_op, run) => {
    expect((await run(home().records, home().unknownId)).status).toBe(404);
  });

  it("two updates of one document at once keep both changes", async () => {
    const { records } = home();
    const id = (await records.create()).data.publicID;
    await Promise.all([records.update(id, { title: "Trip" }), records.update(id, { updatedEditedAt: "2026-01-02T03:04:05.000Z" })]);
    expect((await records.get(id)).data).toMatchObject({ title: "Trip", updatedEditedAt: "2026-01-02T03:04:05.000Z" });
  });

  it("finds a document by a prefix of its title, and no longer once deleted", async () => {
    const { records } = home();
    const id = (await records.create()).data.publicID;
    await records.update(id, { title: `Quarterly zebrafish census ${name}` });
    const found = async () => (await records.search(`zebraf ${name}`)).filter((h) => h.documentId === id);
    await expect
      .poll(found, { timeout: 5000 })
      .toEqual([expect.objectContaining({ contentType: "title", documents: expect.objectContaining({ publicID: id }) })]);
    await records.delete(id);
    await expect.poll(found, { timeout: 5000 }).toEqual([]);
  });

  it("stores an image and answers an address that gives its bytes back", async () => {
    const { records } = home();
    const id = (await records.create()).data.publicID;
    const stored = await records.storeImage(id, { id: IMAGE_ID, blob: new Blob([PNG], { type: "image/png" }), mimeType: "image/png" });
    if (!stored.ok) throw new Error(`not stored: ${JSON.stringify(stored)}`);
    expect(stored.url).toMatch(name === "local" ? `local://${id}/${IMAGE_ID}` : /^https:\/\/[^?]+$/);
    expect(await home().readImage(stored.url)).toEqual(PNG);
  });
});

describe("local records", () => {
  it("give new documents a 13-character local id, the local access settings and tell every change", async () => {
    const { records } = homes.local;
    const created = await records.create();
    const id = created.data.publicID;
    expect(id).toMatch(/^[1-9a-np-z]{13}$/);
    expect(created.data).toMatchObject({ emojiIcon: "📄", version: 1, creatorId: "local-user", viewAccess: "creator", editAccess: "creator" });
    expect(created.data.permissions).toEqual(["document::admin", "document::edit", "document::view"]);
    await records.storeImage(id, { id: "bbbbbbbb-2222-4222-8222-222222222222", blob: new Blob([PNG]), mimeType: "image/png" });
    await records.update(id, { title: "Kept", viewAccess: "anyone_with_link" });
    await records.delete(id);
    expect(notices.filter((n) => n.endsWith(id))).toEqual([`document-created:${id}`, `document-updated:${id}`, `document-deleted:${id}`]);
    expect(await localImages.get("bbbbbbbb-2222-4222-8222-222222222222")).toBeUndefined();
  });

  it("list newest change first", async () => {
    const { records } = homes.local;
    const a = (await records.create()).data.publicID;
    await tick();
    const b = (await records.create()).data.publicID;
    await tick();
    await records.update(a, { title: "Touched" });
    const order = (await records.list()).data.map((r) => r.publicID);
    expect(order.indexOf(a)).toBeLessThan(order.indexOf(b));
  });
});
