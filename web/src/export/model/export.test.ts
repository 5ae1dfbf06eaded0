import { unzipSync } from "fflate";
import { describe, expect, it } from "vitest";
import * as Y from "yjs";
import { docSchema } from "../../document/schema";
import { getCommentThreads, writeDocToYDoc, COMMENT_KEYS } from "../../document/shared/layout";
import { exportDocument, type ExportDeps } from "./exportDocument";
import { describeExport } from "./exportSummary";
import { exportBaseName, imageExtension } from "./fileName";
import { documentMarkdown } from "./markdownExport";

type J = Record<string, unknown>;
const t = (text: string, marks?: J[]) => ({ type: "text", text, ...(marks ? { marks } : {}) });
const p = (...content: J[]) => ({ type: "paragraph", content });
const li = (...content: J[]) => ({ type: "listItem", content });
const doc = (...blocks: J[]) => docSchema.nodeFromJSON({ type: "doc", content: [{ type: "title", content: [t("Plan")] }, ...blocks] });
const img = (src: string, alt = "pic") => ({ type: "image", attrs: { src, alt } });

function ydocOf(...blocks: J[]): Y.Doc {
  const y = new Y.Doc();
  writeDocToYDoc(doc(...blocks), y);
  return y;
}

const PNG = Uint8Array.from([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a, 1, 2]);
const GIF = new TextEncoder().encode("GIF89a....");
const pngDataUrl = `data:image/png;base64,${btoa(String.fromCharCode(...PNG))}`;

function deps(files: Record<string, Uint8Array>): ExportDeps & { asked: string[] } {
  const asked: string[] = [];
  return {
    asked,
    fetch: async (url) => {
      asked.push(url);
      const bytes = files[url];
      return { ok: !!bytes, statusText: bytes ? "OK" : "Not Found", arrayBuffer: async () => (bytes ?? new Uint8Array()).slice().buffer };
    },
    getLocalImage: async (id) => (id === "img1" ? new Blob([GIF]) : undefined),
  };
}

async function unzip(blob: Blob): Promise<Record<string, string | Uint8Array>> {
  const files = unzipSync(new Uint8Array(await blob.arrayBuffer()));
  return Object.fromEntries(Object.entries(files).map(([k, v]) => [k, k.endsWith(".md") ? new TextDecoder().decode(v) : v]));
}

describe("export file names", () => {
  it.each([
    ["Q3/Q4: plan", "Q3-Q4-_plan"],
    ["", "document"],
    ['a\\b?c%d*e|f"g<h>i', "a-b-c-d-e-f-g-h-i"],
    ["  two   words\there ", "_two_words_here_"],
  ])("%j -> %j", (title, base) => expect(exportBaseName(title)).toBe(base));

  it.each([
    ["https://x.test/photo.PNG?x=1", PNG, "PNG"],
    ["https://x.test/photo.jpeg", Uint8Array.from([0xff, 0xd8, 0xff, 0]), "jpeg"],
    ["https://x.test/photo.jpg", PNG, "png"],
    ["https://x.test/img", GIF, "gif"],
    ["https://x.test/img.webp", new Uint8Array([1, 2, 3]), "webp"],
    ["https://x.test/img", new Uint8Array([1, 2, 3]), "jpg"],
    ["https://x.test/a.b/img", new TextEncoder().encode('<?xml version="1.0"?><svg xmlns="x"></svg>'), "svg"],
  ])("image %s gets extension %s", (src, bytes, ext) => expect(imageExtension(src, bytes)).toBe(ext));
});

describe("Markdown of every block kind", () => {
  it("separates blocks by a blank line and writes each kind", () => {
    const md = documentMarkdown(
      doc(
        { type: "heading", attrs: { level: 1 }, content: [t("Goals")] },
        p(t("bold", [{ type: "strong" }]), t(" and "), t("code", [{ type: "inlineCode" }])),
        { type: "blockquote", content: [p(t("quoted")), p(t("twice"))] },
        { type: "codeBlock", attrs: { language: "ts" }, content: [t("let a = 1;")] },
        { type: "horizontalRule" },
        img("https://x.test/a.png", "chart"),
        {
          type: "table",
          content: [
            {
              type: "table_row",
              content: [
                { type: "table_header", content: [p(t("H"))] },
                { type: "table_header", content: [p(t("I"))] },
              ],
            },
            {
              type: "table_row",
              content: [
                { type: "table_cell", content: [p(t("1"))] },
                { type: "table_cell", content: [p(t("2"))] },
              ],
            },
          ],
        },
      ),
    );
    expect(md).toBe(
      [
        "# Plan",
        "## Goals",
        "**bold** and `code`",
        "> quoted\n>\n> twice",
        "```ts\nlet a = 1;\n```",
        "---",
        "![chart](https://x.test/a.png)",
        "| H | I |\n| - | - |\n| 1 | 2 |",
      ].join("\n\n") + "\n",
    );
  });

  it("writes every child of a list item, nested lists indented under their item", () => {
    const md = documentMarkdown(
      doc({
        type: "bulletList",
        content: [
          li(p(t("one")), p(t("more of one")), { type: "orderedList", attrs: { order: 3 }, content: [li(p(t("three"))), li(p(t("four")))] }),
          li({ type: "checkbox", attrs: { checked: true } }, p(t("done"))),
        ],
      }),
    );
    expect(md).toBe("# Plan\n\n- one\n  more of one\n  3. three\n  4. four\n- [x] done\n");
  });
});

describe("exportDocument", () => {
  it("an empty content fragment exports the title as Markdown", async () => {
    const r = await exportDocument(new Y.Doc(), "Q3/Q4: plan", false, deps({}));
    expect([r.filename, r.contentType, await r.blob.text()]).toEqual(["Q3-Q4-_plan.md", "text/markdown", "# Q3/Q4: plan\n\n"]);
  });

  it("without images the export is the Markdown file", async () => {
    const r = await exportDocument(ydocOf(p(t("hello"))), "", false, deps({}));
    expect([r.filename, await r.blob.text()]).toEqual(["document.md", "# Plan\n\nhello\n"]);
  });

  it("zips fetched images under images/, one file per address, and keeps the address of an image that failed", async () => {
    const remote = "https://x.test/photo.PNG?x=1";
    const missing = "https://x.test/gone.png";
    const d = deps({ [remote]: PNG });
    const y = ydocOf(img(remote), img(pngDataUrl, "inline"), img("local://doc1/img1", "local"), img(missing, "lost"), img(remote, "again"));
    const r = await exportDocument(y, "Trip", true, d);
    expect([r.filename, r.contentType]).toEqual(["Trip.zip", "application/zip"]);
    const files = await unzip(r.blob);
    expect(Object.keys(files).sort()).toEqual(["Trip.md", "images/image-1.PNG", "images/image-2.png", "images/image-3.gif"]);
    expect(files["images/image-1.PNG"]).toEqual(PNG);
    expect(files["Trip.md"]).toBe(
      "# Plan\n\n![pic](./images/image-1.PNG)\n\n![inline](./images/image-2.png)\n\n![local](./images/image-3.gif)\n\n![lost](https://x.test/gone.png)\n\n![again](./images/image-1.PNG)\n",
    );
    expect(d.asked).toEqual([remote, missing]);
  });

  it("a cloud document never reads the local image store, and no fetched image means a plain Markdown file", async () => {
    const r = await exportDocument(ydocOf(img("local://doc1/img1")), "T", false, deps({}));
    expect([r.filename, await r.blob.text()]).toEqual(["T.md", "# Plan\n\n![pic](local://doc1/img1)\n"]);
  });

  it("comments become numbered footnotes only when asked for; a comment without a thread leaves no reference", async () => {
    const y = ydocOf(
      p(t("Ship it", [{ type: "comment", attrs: { commentId: "c1" } }]), t(" now "), t("later", [{ type: "comment", attrs: { commentId: "gone" } }])),
    );
    const thread = new Y.Array<Y.Map<unknown>>();
    const root = new Y.Map<unknown>();
    const reply = new Y.Map<unknown>();
    getCommentThreads(y).set("c1", thread);
    thread.push([root, reply]);
    root.set(COMMENT_KEYS.content, "Is this ready?");
    reply.set(COMMENT_KEYS.content, "Yes");
    const plain = await exportDocument(y, "T", false, deps({}));
    expect(await plain.blob.text()).toBe("# Plan\n\nShip it now later\n");
    expect(plain.summary).toEqual({ images: 0, imagesLeftOut: 0, commentThreads: 0 });
    const r = await exportDocument(y, "T", false, deps({}), { includeComments: true });
    expect(await r.blob.text()).toBe("# Plan\n\nShip it[^1] now later\n\n[^1]: Is this ready? — Yes\n");
    expect(r.summary.commentThreads).toBe(1);
  });
});

describe("what the export tells the user", () => {
  it.each([
    [{ images: 0, imagesLeftOut: 0, commentThreads: 0 }, "Saved “Plan.md” with the text and no comments."],
    [{ images: 2, imagesLeftOut: 0, commentThreads: 1 }, "Saved “Plan.md” with the text, 2 images and 1 comment thread as footnotes."],
    [
      { images: 1, imagesLeftOut: 1, commentThreads: 0 },
      "Saved “Plan.md” with the text, 1 image and no comments. 1 image could not be fetched and keeps its web address.",
    ],
  ])("%j", (summary, text) => expect(describeExport("Plan.md", summary)).toBe(text));
});
