import "fake-indexeddb/auto";
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { prosemirrorToYXmlFragment } from "y-prosemirror";
import * as Y from "yjs";
import { getDocumentFragment, readDocFromYDoc } from "../document/shared/layout";
import { b } from "../document/testing/builders";
import { localDocuments, localImages } from "../storage/localStores";
import { fromBase64 } from "../util/base64";
import { loadContentSentences } from "../search/model/contentSentences";
import { IndexeddbPersistence } from "y-indexeddb";
import { deleteDatabase } from "../storage/localDb";
import { createDocumentClient } from "./documentClient";
import { copyToLocal, moveToCloud, moveToLocal, type CopyMoveDeps } from "./copyMove";
import { createLocalRecords } from "../storage/localRecords";
import { createCloudRecords } from "./cloudRecords";
import { writeLocalContent } from "./localContent";
import { createServiceRequest } from "./serviceRequest";
import { startStandIn, type StandIn } from "./testing/standIn";

let svc: StandIn;
let deps: CopyMoveDeps;
let cloudClient: ReturnType<typeof createDocumentClient>;
const notices: string[] = [];

beforeAll(async () => {
  svc = await startStandIn({ devRoutes: true });
  const { token } = await svc.signIn("mover");
  const local = createLocalRecords({
    documents: localDocuments,
    images: localImages,
    deleteContentDatabase: deleteDatabase,
    broadcast: (type, id) => notices.push(`${type}:${id}`),
    search: async () => [],
  });
  const request = createServiceRequest({
    isDesktop: () => true,
    getApiUrl: () => svc.url,
    readToken: () => token,
    storeToken: () => {},
    fetch: (i, init) => fetch(i, init),
  });
  cloudClient = createDocumentClient(request);
  deps = {
    cloud: createCloudRecords({ client: cloudClient, search: async () => [], fetch: (i, init) => fetch(i, init) }),
    cloudContent: cloudClient,
    local,
    getLocalImage: (id) => localImages.get(id),
    writeLocalContent,
  };
}, 30_000);

afterAll(async () => svc?.stop());

function yDocOf(node: ReturnType<typeof b.doc>): Y.Doc {
  const doc = new Y.Doc();
  prosemirrorToYXmlFragment(node, getDocumentFragment(doc));
  return doc;
}

async function newLocalDocument(): Promise<string> {
  return (await deps.local.create()).data.publicID;
}

const PNG = new Uint8Array([137, 80, 78, 71, 13, 10, 26, 10, 0, 1]);
const GIF = new Uint8Array([71, 73, 70, 56, 57, 97, 0, 1]);

async function storeImage(documentID: string, id: string, bytes: Uint8Array, mimeType: string) {
  await localImages.put({ id, documentID, blob: new Blob([bytes as BlobPart], { type: mimeType }), mimeType, createdAt: new Date().toISOString() });
}

describe("moving a local document to the cloud", () => {
  it("uploads both local images, rewrites them to https without query and removes the local copy", async () => {
    const id = await newLocalDocument();
    const i1 = "aaaaaaaa-1111-4111-8111-111111111111";
    const i2 = "bbbbbbbb-2222-4222-8222-222222222222";
    await storeImage(id, i1, PNG, "image/png");
    await storeImage(id, i2, GIF, "image/gif");
    const source = yDocOf(b.doc(b.t("Trip"), b.p("Two pictures."), b.img({ src: `local://${id}/${i1}` }), b.img({ src: `local://${id}/${i2}` })));

    const moved = await moveToCloud({ publicID: id, title: "Trip", emojiIcon: "🧳" }, source, deps);
    expect(moved.outcome).toBe("moved");
    const newId = moved.newId;

    const record = await cloudClient.getDocument(newId);
    expect(record.data).toMatchObject({ title: "Trip", emojiIcon: "🧳" });
    const content = await cloudClient.getDocumentCurrentContent(newId);
    const cloud = new Y.Doc();
    Y.applyUpdate(cloud, fromBase64(content.data.contentAsBase64));
    const tree = readDocFromYDoc(cloud);
    const srcs: string[] = [];
    tree.descendants((n) => {
      if (n.type.name === "image") srcs.push(n.attrs.src as string);
    });
    const host = new URL(svc.url).host;
    expect(srcs).toEqual([`https://${host}/images/${newId}/${i1}`, `https://${host}/images/${newId}/${i2}`]);
    expect(tree.textContent).toContain("Two pictures.");
    const served = await fetch(srcs[1].replace("https:", "http:"));
    expect(new Uint8Array(await served.arrayBuffer())).toEqual(GIF);

    expect(await localDocuments.get(id)).toBeUndefined();
    expect(await localImages.get(i1)).toBeUndefined();
    expect(notices).toContain(`document-deleted:${id}`);
  });

  it("deletes nothing when the copy fails", async () => {
    const id = await newLocalDocument();
    const kept = "cccccccc-3333-4333-8333-333333333333";
    await storeImage(id, kept, PNG, "image/png");
    const source = yDocOf(b.doc(b.t("Broken"), b.img({ src: `local://${id}/${kept}` }), b.img({ src: `local://${id}/dddddddd-4444-4444-8444-444444444444` })));
    await expect(moveToCloud({ publicID: id, title: "Broken", emojiIcon: "" }, source, deps)).rejects.toThrow(
      `Local image not found: local://${id}/dddddddd-4444-4444-8444-444444444444`,
    );
    const bad = yDocOf(b.doc(b.t("Bad"), b.img({ src: `local://${id}` })));
    await expect(moveToCloud({ publicID: id, title: "Bad", emojiIcon: "" }, bad, deps)).rejects.toThrow(`Invalid local image URL: local://${id}`);
    expect(await localDocuments.get(id)).toBeDefined();
    expect(await localImages.get(kept)).toBeDefined();
  });

  it.each([
    ["the content", "cloudContent", "postDocumentStateUpdate", "Failed to store the document content in cloud (status 503)"],
    ["the title", "cloud", "update", "Failed to set the document title in cloud (status 503)"],
  ] as const)("keeps the local document, and removes the cloud copy, when the service refuses %s", async (_n, part, request, error) => {
    const id = await newLocalDocument();
    const created: string[] = [];
    const cloud = {
      ...deps.cloud,
      create: async () => {
        const answer = await deps.cloud.create();
        created.push(answer.data.publicID);
        return answer;
      },
    };
    const refusing = { ...deps, cloud };
    refusing[part] = { ...refusing[part], [request]: async () => ({ status: 503, data: null, headers: {} }) } as never;
    const source = yDocOf(b.doc(b.t("Precious"), b.p("Only copy.")));
    await expect(moveToCloud({ publicID: id, title: "Precious", emojiIcon: "" }, source, refusing)).rejects.toThrow(error);
    expect(await localDocuments.get(id)).toBeDefined();
    expect(created).toHaveLength(1);
    expect((await cloudClient.getDocument(created[0])).status).toBe(404);
  });
});

describe("copying a cloud document to local", () => {
  it("keeps remote image URLs and the record's title and emoji", async () => {
    const source = yDocOf(b.doc(b.t("Remote"), b.p("Stays the same."), b.img({ src: "https://img.example/cat.png" })));
    const newId = await copyToLocal({ publicID: "cloud-doc", title: "Remote", emojiIcon: "☁️" }, source, deps);
    expect(await localDocuments.get(newId)).toMatchObject({ title: "Remote", emojiIcon: "☁️" });
    const doc = new Y.Doc();
    const p = new IndexeddbPersistence(newId, doc);
    await p.whenSynced;
    let src = "";
    readDocFromYDoc(doc).descendants((n) => {
      if (n.type.name === "image") src = n.attrs.src as string;
    });
    await p.destroy();
    expect(src).toBe("https://img.example/cat.png");
    expect(await loadContentSentences(newId)).toContain("Stays the same.");
  });
});

describe("moving a cloud document to local", () => {
  it("deletes the cloud document only after the local copy exists", async () => {
    const created = await deps.cloud.create();
    const cloudId = created.data.publicID;
    const source = yDocOf(b.doc(b.t("Leaving"), b.p("Comes home.")));
    const moved = await moveToLocal({ publicID: cloudId, title: "Leaving", emojiIcon: "🏠" }, source, deps);
    expect(moved).toEqual({ outcome: "moved", newId: expect.any(String) });
    expect(await localDocuments.get(moved.newId)).toMatchObject({ title: "Leaving", emojiIcon: "🏠" });
    expect((await cloudClient.getDocument(cloudId)).status).toBe(404);
  });

  it("reports a delete the service refuses or that fails, keeping the copy", async () => {
    const { token } = await svc.signIn("stranger");
    const theirs = await fetch(`${svc.url}/document`, { method: "POST", headers: { Authorization: `Bearer ${token}` } });
    const foreignId = ((await theirs.json()) as { publicID: string }).publicID;
    const source = yDocOf(b.doc(b.t("Not mine"), b.p("Shared with me.")));
    const refused = await moveToLocal({ publicID: foreignId, title: "Not mine", emojiIcon: "" }, source, deps);
    expect(refused).toMatchObject({ outcome: "copied", error: expect.stringMatching(/^The original could not be deleted \(status 4\d\d\)$/) });
    expect(await localDocuments.get(refused.newId)).toMatchObject({ title: "Not mine" });

    const offline = { ...deps.cloud, delete: () => Promise.reject(new Error("Failed to fetch")) };
    const failed = await moveToLocal({ publicID: foreignId, title: "Not mine", emojiIcon: "" }, source, { ...deps, cloud: offline });
    expect(failed).toMatchObject({ outcome: "copied", error: "The original could not be deleted: Failed to fetch" });
  });
});
