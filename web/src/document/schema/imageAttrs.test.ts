// @vitest-environment jsdom
import { DOMSerializer, Node as PMNode } from "prosemirror-model";
import { describe, expect, it } from "vitest";
import * as Y from "yjs";
import { getDocumentFragment, readDocFromYDoc } from "../shared/layout";
import { commentSchema, docSchema } from ".";

const PAYLOAD = "1; position: fixed; inset: 0; width: 2600px; height: 2000px; background: url(https://evil.example/x.png)";

function imageJSON(attrs: Record<string, unknown>) {
  return { type: "image", attrs: { src: "https://img.example/a.png", ...attrs } };
}

function rendered(node: PMNode): HTMLElement {
  const el = document.createElement("div");
  el.appendChild(DOMSerializer.fromSchema(commentSchema).serializeNode(node));
  return el.firstElementChild as HTMLElement;
}

describe("image size and shape are numbers", () => {
  it.each([
    // [aspectRatio in, width in, aspectRatio kept, width kept]
    [1.5, 300, 1.5, 300],
    ["1.5", "300", 1.5, 300],
    ["16 / 9", "640px", 16 / 9, 640],
    [PAYLOAD, "300; position: fixed", null, null],
    ["calc(1 + 1)", "100%", null, null],
    [Number.NaN, Number.POSITIVE_INFINITY, null, null],
    [-2, 0, null, null],
    [1e6, 1e9, null, null],
    [{ toString: () => "2" }, ["3"], null, null],
  ])("aspect %j, width %j", (aspectRatio, width, ratioOut, widthOut) => {
    const node = commentSchema.nodeFromJSON(imageJSON({ aspectRatio, width }));
    expect(node.attrs.aspectRatio).toBe(ratioOut);
    expect(node.attrs.width).toBe(widthOut);
    const img = rendered(node);
    expect(img.getAttribute("style")).toBe(ratioOut == null ? null : `aspect-ratio: ${ratioOut};`);
    expect(img.getAttribute("width")).toBe(widthOut == null ? null : String(widthOut));
    expect(img.style.position).toBe("");
  });

  it("refuses text where a node is checked, so nothing writes it back", () => {
    const node = docSchema.nodeFromJSON(imageJSON({ aspectRatio: 2 }));
    expect(() => docSchema.nodes.image.create({ ...node.attrs }).check()).not.toThrow();
    const forged = Object.create(node) as PMNode;
    Object.defineProperty(forged, "attrs", { value: { ...node.attrs, aspectRatio: PAYLOAD } });
    expect(() => forged.check()).toThrow(/Invalid image size/);
  });

  it("opens a stored image with a text aspect ratio, keeping the image and its number", () => {
    const ydoc = new Y.Doc();
    const fragment = getDocumentFragment(ydoc);
    const title = new Y.XmlElement("title");
    const legacy = new Y.XmlElement("image");
    legacy.setAttribute("src", "https://img.example/a.png");
    legacy.setAttribute("aspectRatio", "16 / 9" as unknown as string);
    const hostile = new Y.XmlElement("image");
    hostile.setAttribute("src", "https://img.example/b.png");
    hostile.setAttribute("aspectRatio", PAYLOAD);
    fragment.insert(0, [title, legacy, hostile]);
    const doc = readDocFromYDoc(ydoc);
    expect(doc.childCount).toBe(3);
    expect(doc.child(1).attrs.aspectRatio).toBeCloseTo(16 / 9);
    expect(doc.child(2).attrs.aspectRatio).toBeNull();
    expect(fragment.length).toBe(3);
  });
});
