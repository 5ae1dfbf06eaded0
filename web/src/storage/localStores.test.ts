import "fake-indexeddb/auto";
import { afterEach, describe, expect, it } from "vitest";
import { LOCAL_DB_NAME, closeLocalDb, openLocalDb } from "./localDb";
import { localDocuments, localImages, searchCache, type LocalDocumentRecord } from "./localStores";
import { getCurrentSpace, isCurrentSpaceLocal, setCurrentSpace } from "./currentSpace";
import { MetadataChannel } from "./metadataChannel";

function doc(publicID: string, updatedAt: string): LocalDocumentRecord {
  return { publicID, title: publicID, emojiIcon: "", createdAt: updatedAt, updatedAt, editedAt: updatedAt };
}

async function resetDb() {
  await closeLocalDb();
  await new Promise<void>((r) => {
    const req = indexedDB.deleteDatabase(LOCAL_DB_NAME);
    req.onsuccess = req.onerror = () => r();
  });
}

afterEach(resetDb);

describe("tessel-local database", () => {
  it("upgrades an old database: adds the four stores and drops the obsolete one", async () => {
    await resetDb();
    await new Promise<void>((resolve) => {
      const req = indexedDB.open(LOCAL_DB_NAME, 3);
      req.onupgradeneeded = () => {
        req.result.createObjectStore("sqlite_db");
        req.result.createObjectStore("documents", { keyPath: "publicID" }).createIndex("updatedAt", "updatedAt");
      };
      req.onsuccess = () => {
        const tx = req.result.transaction("documents", "readwrite");
        tx.objectStore("documents").put(doc("kept", "2024-01-01"));
        tx.oncomplete = () => {
          req.result.close();
          resolve();
        };
      };
    });
    const db = await openLocalDb();
    expect(db.version).toBe(4);
    expect([...db.objectStoreNames].sort()).toEqual(["documents", "images", "search_cache", "settings"]);
    expect(await localDocuments.get("kept")).toMatchObject({ publicID: "kept" });
    expect(await openLocalDb()).toBe(db);
  });

  it("documents: add refuses a duplicate, list is newest first, delete removes", async () => {
    await localDocuments.add(doc("b", "2024-02-01T00:00:00.000Z"));
    await localDocuments.add(doc("a", "2024-01-01T00:00:00.000Z"));
    await localDocuments.put(doc("c", "2024-03-01T00:00:00.000Z"));
    await localDocuments.put(doc("d", "2024-02-01T00:00:00.000Z"));
    await expect(localDocuments.add(doc("a", "2025-01-01"))).rejects.toBeTruthy();
    expect((await localDocuments.getAllSortedByUpdatedAt()).map((d) => d.publicID)).toEqual(["c", "d", "b", "a"]);
    await localDocuments.delete("b");
    expect(await localDocuments.get("b")).toBeUndefined();
  });

  it("images: deleteByDocumentID removes only that document's images", async () => {
    const img = (id: string, documentID: string) => ({
      id,
      documentID,
      blob: new Blob([new Uint8Array([1, 2, 3])], { type: "image/png" }),
      mimeType: "image/png",
      createdAt: "2024-01-01",
    });
    await localImages.put(img("i1", "d1"));
    await localImages.put(img("i2", "d1"));
    await localImages.put(img("i3", "d2"));
    await localImages.deleteByDocumentID("d1");
    expect(await localImages.get("i1")).toBeUndefined();
    expect(await localImages.get("i2")).toBeUndefined();
    expect(await localImages.get("i3")).toMatchObject({ documentID: "d2", mimeType: "image/png" });
  });

  it("search cache: put, get, delete and clearAll", async () => {
    const entry = (publicID: string) => ({ publicID, textContent: '{"sentences":["x"]}', lastIndexedAt: "2024", cacheVersion: 4 });
    await searchCache.put(entry("a"));
    await searchCache.put(entry("b"));
    expect(await searchCache.get("a")).toEqual(entry("a"));
    await searchCache.delete("a");
    expect(await searchCache.get("a")).toBeUndefined();
    await searchCache.clearAll();
    expect(await searchCache.get("b")).toBeUndefined();
  });
});

describe("current space", () => {
  it.each([
    [null, "local", true],
    ["local", "local", true],
    ["cloud", "cloud", false],
    ["bogus", "local", true],
  ])("stored %s reads as %s", (stored, space, local) => {
    const data = new Map<string, string>();
    if (stored) data.set("tessel-current-space", stored);
    (globalThis as { localStorage?: unknown }).localStorage = {
      getItem: (k: string) => data.get(k) ?? null,
      setItem: (k: string, v: string) => data.set(k, v),
    };
    expect(getCurrentSpace()).toBe(space);
    expect(isCurrentSpaceLocal()).toBe(local);
    setCurrentSpace("cloud");
    expect(data.get("tessel-current-space")).toBe("cloud");
    delete (globalThis as { localStorage?: unknown }).localStorage;
  });

  it("treats unusable storage as the local space and drops writes", () => {
    (globalThis as { localStorage?: unknown }).localStorage = {
      getItem: () => {
        throw new Error("denied");
      },
      setItem: () => {
        throw new Error("denied");
      },
    };
    expect(getCurrentSpace()).toBe("local");
    expect(() => setCurrentSpace("cloud")).not.toThrow();
    delete (globalThis as { localStorage?: unknown }).localStorage;
  });
});

describe("MetadataChannel", () => {
  it("calls this window's listeners at once and the other window's through the channel", async () => {
    const name = `meta-${Math.random()}`;
    const here = new MetadataChannel(name);
    const there = new MetadataChannel(name);
    const seen: string[] = [];
    here.subscribe("a", (n) => seen.push(`here:a:${n.type}`));
    here.subscribe("*", (n) => seen.push(`here:*:${n.publicID}`));
    here.subscribe("b", () => seen.push("here:b"));
    const unsubscribe = there.subscribe("*", (n) => seen.push(`there:*:${n.publicID}`));
    here.broadcast({ type: "document-updated", publicID: "a", timestamp: 1 });
    expect(seen).toEqual(["here:a:document-updated", "here:*:a"]);
    await new Promise((r) => setTimeout(r, 20));
    expect(seen).toEqual(["here:a:document-updated", "here:*:a", "there:*:a"]);

    unsubscribe();
    here.broadcast({ type: "document-deleted", publicID: "a", timestamp: 2 });
    await new Promise((r) => setTimeout(r, 20));
    expect(seen.filter((s) => s.startsWith("there"))).toHaveLength(1);

    here.destroy();
    here.broadcast({ type: "document-created", publicID: "a", timestamp: 3 });
    expect(seen).toHaveLength(5);
    there.destroy();
  });
});
