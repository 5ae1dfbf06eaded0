import { describe, expect, it } from "vitest";
import * as Y from "yjs";
import { docSchema, writeDocToYDoc } from "../../document";
import { toBase64 } from "../../util/base64";
import { cloudSourceHasContent } from "./sourceContent";

function answer(status: number, doc?: Y.Doc) {
  const contentAsBase64 = doc ? toBase64(Y.encodeStateAsUpdate(doc)) : "";
  return { getDocumentCurrentContent: async () => ({ status, data: { contentAsBase64, stateVectorAsBase64: "" }, headers: new Headers() }) };
}

describe("whether the service holds a cloud document's content", () => {
  it("reads the blocks of the service's state, and fails when it cannot", async () => {
    const full = new Y.Doc();
    writeDocToYDoc(docSchema.nodeFromJSON({ type: "doc", content: [{ type: "title" }, { type: "paragraph" }] }), full);
    const empty = new Y.Doc();
    empty.getMap("metadata").set("x", 1);
    expect(await cloudSourceHasContent(answer(200, full) as never, "d")).toBe(true);
    expect(await cloudSourceHasContent(answer(200, empty) as never, "d")).toBe(false);
    expect(await cloudSourceHasContent(answer(200) as never, "d")).toBe(false);
    await expect(cloudSourceHasContent(answer(500) as never, "d")).rejects.toThrow("500");
  });
});
