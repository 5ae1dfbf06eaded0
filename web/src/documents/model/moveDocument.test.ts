import { describe, expect, it } from "vitest";
import * as Y from "yjs";
import { docSchema, writeDocToYDoc } from "../../document";
import { EmptyCopyError, MOVE_ATTEMPTS, moveDocument, MoveIncompleteError } from "./moveDocument";

function edit(doc: Y.Doc, text: string) {
  doc.getText("t").insert(0, text);
}

describe("moveDocument", () => {
  it("deletes the source only after the copy, and answers the copy's id", async () => {
    const calls: string[] = [];
    const id = await moveDocument("src", new Y.Doc(), {
      copy: async () => (calls.push("copy"), "new"),
      deleteDocument: async (i) => (calls.push(`delete ${i}`), { status: 200 }),
      sourceHasContent: async () => false,
    });
    expect([id, calls]).toEqual(["new", ["copy", "delete src"]]);
  });

  it("a failed copy deletes nothing", async () => {
    const deleted: string[] = [];
    await expect(
      moveDocument("src", new Y.Doc(), {
        copy: async () => Promise.reject(new Error("Failed to create document in cloud")),
        deleteDocument: async (i) => (deleted.push(i), { status: 200 }),
        sourceHasContent: async () => false,
      }),
    ).rejects.toThrow("Failed to create document in cloud");
    expect(deleted).toEqual([]);
  });

  it.each([[403], [500]])("a refused delete (%d) is reported with the copy's id", async (status) => {
    const error = await moveDocument("src", new Y.Doc(), {
      copy: async () => "new",
      deleteDocument: async () => ({ status }),
      sourceHasContent: async () => false,
    }).catch((e) => e);
    expect(error).toBeInstanceOf(MoveIncompleteError);
    expect(error).toMatchObject({ newId: "new", message: "The document was copied, but the original could not be deleted." });
  });

  it("an edit made during the copy discards that copy and copies again, so the edit is not lost", async () => {
    const doc = new Y.Doc();
    const copies: string[] = [];
    const deleted: string[] = [];
    let n = 0;
    const id = await moveDocument("src", doc, {
      copy: async (d) => {
        copies.push(d.getText("t").toString());
        if (++n === 1) edit(doc, "typed while copying ");
        return `copy${n}`;
      },
      deleteDocument: async (i) => (deleted.push(i), { status: 200 }),
      sourceHasContent: async () => false,
    });
    expect(id).toBe("copy2");
    expect(copies).toEqual(["", "typed while copying "]);
    expect(deleted).toEqual(["copy1", "src"]);
  });

  it("a document that never stops changing is not deleted", async () => {
    const doc = new Y.Doc();
    const deleted: string[] = [];
    const error = await moveDocument("src", doc, {
      copy: async () => (edit(doc, "x"), "c"),
      deleteDocument: async (i) => (deleted.push(i), { status: 200 }),
      sourceHasContent: async () => false,
    }).catch((e) => e);
    expect(error).toBeInstanceOf(MoveIncompleteError);
    expect(deleted).toEqual(Array(MOVE_ATTEMPTS).fill("c"));
  });

  it.each([
    // source's store has content, the open shared document has loaded it, outcome
    ["not loaded while the store has content", true, false, "refused"],
    ["not loaded and the store cannot be asked", "fails", false, "refused"],
    ["a document that is truly empty", false, false, "moved"],
    ["loaded", true, true, "moved"],
  ] as const)("content %s: %s", async (_case, stored, loaded, outcome) => {
    const doc = new Y.Doc();
    if (loaded) writeDocToYDoc(docSchema.nodeFromJSON({ type: "doc", content: [{ type: "title" }, { type: "paragraph" }] }), doc);
    const calls: string[] = [];
    const result = await moveDocument("src", doc, {
      copy: async () => (calls.push("copy"), "new"),
      deleteDocument: async (i) => (calls.push(`delete ${i}`), { status: 200 }),
      sourceHasContent: async () => {
        if (stored === "fails") throw new Error("offline");
        return stored;
      },
    }).catch((e) => e);
    if (outcome === "refused") {
      expect(result).toBeInstanceOf(EmptyCopyError);
      expect(calls).toEqual([]);
    } else {
      expect(result).toBe("new");
      expect(calls).toEqual(["copy", "delete src"]);
    }
  });
});
