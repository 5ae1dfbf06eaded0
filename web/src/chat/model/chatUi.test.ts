// @vitest-environment jsdom
import { marked } from "marked";
import { describe, expect, it } from "vitest";
import { messageAttachmentItems, refusalNotice, saveDialogFilter, screenFiles } from "./attachments";
import { directoryLabel } from "./directory";
import { jsonEntries, jsonKind, jsonPlainText } from "./jsonKinds";
import { BlockSplitter, decodeEntities, safeImageSrc, safeLinkHref } from "./markdown";
import { modelLabel, permissionModeInfo } from "./models";
import { toolDisplayName, toolIconKind, toolInputSummary } from "./toolDisplay";

describe("tool rows", () => {
  it.each([
    ["mcp__tessel-document__replace_line", { markup: "# Title", line: 2 }, "replace_line", "# Title"],
    ["mcp__tessel-document__read_document", { format: "md" }, "read_document", ""],
    ["mcp__tessel-document__delete_line", { line: 3 }, "delete_line", ""],
    ["mcp__tessel-document__add_comment", { content: "nice" }, "add_comment", "nice"],
    ["mcp__tessel-document__change_emoji", { emoji: "🍋" }, "change_emoji", "🍋"],
    ["WebFetch", { url: "https://a.b" }, "WebFetch", "https://a.b"],
    ["web_search", { query: "q" }, "web_search", "q"],
    ["Grep", { pattern: "x.*" }, "Grep", "x.*"],
    ["Bash", { command: "ls -la" }, "Bash", "ls -la"],
    ["Read", { file_path: "/etc/hosts" }, "Read", "/etc/hosts"],
    ["Task", { prompt: "p" }, "Task", ""],
    // Inputs of any JSON shape must summarise without throwing.
    ["insert_line", null, "insert_line", ""],
    ["insert_line", undefined, "insert_line", ""],
    ["insert_line", ["markup"], "insert_line", ""],
    ["insert_line", "markup", "insert_line", ""],
    ["insert_line", { markup: { nested: 1 } }, "insert_line", ""],
    ["insert_line", {}, "insert_line", ""],
    ["mcp__other__tool", {}, "other__tool", ""],
  ])("%s %j shows %s with %j", (tool, input, name, summary) => {
    expect(toolDisplayName(tool)).toBe(name);
    expect(toolInputSummary(toolDisplayName(tool), input)).toBe(summary);
  });

  it("gives each tool group its own icon", () => {
    const groups = [
      ["read_document"],
      ["insert_line", "replace_line"],
      ["add_comment"],
      ["change_emoji"],
      ["delete_line"],
      ["WebSearch", "web_search"],
      ["Bash"],
      ["Grep", "Glob"],
      ["Read"],
      ["Task", "WebFetch"],
    ];
    const kinds = groups.map((g) => new Set(g.map(toolIconKind)));
    kinds.forEach((k) => expect(k.size).toBe(1));
    expect(new Set(kinds.map((k) => [...k][0])).size).toBe(groups.length);
  });
});

describe("agent Markdown safety", () => {
  it.each([
    ["https://example.com/a?b=1", "https://example.com/a?b=1"],
    ["HTTP://EXAMPLE.COM", "http://example.com/"],
    ["mailto:a@b.c", "mailto:a@b.c"],
    ["javascript:alert(1)", null],
    [" javascript:alert(1)", null],
    ["JaVaScRiPt:alert(1)", null],
    ["java\tscript:alert(1)", null],
    ["data:text/html,<script>alert(1)</script>", null],
    ["vbscript:x", null],
    ["file:///etc/passwd", null],
    ["tessel://app/index.html", null],
    ["/relative/path", null],
    ["#anchor", null],
    ["http://", null],
    ["", null],
  ])("link %j opens as %j", (href, expected) => {
    expect(safeLinkHref(href)).toBe(expected);
  });

  it("loads images only from the web", () => {
    expect(safeImageSrc("https://x.y/a.png")).toBe("https://x.y/a.png");
    expect(safeImageSrc("mailto:a@b.c")).toBeNull();
    expect(safeImageSrc("data:image/svg+xml,<svg onload=alert(1)>")).toBeNull();
  });

  it.each([
    ["a &lt;b&gt; &amp; &quot;c&quot; &#39;d&#39;", "a <b> & \"c\" 'd'"],
    ["&#x1F34B; &#128512;", "🍋 😀"],
    ["&bogus; &#0; &#x110000;", "&bogus; &#0; &#x110000;"],
  ])("decodes %j", (input, out) => expect(decodeEntities(input)).toBe(out));
});

describe("BlockSplitter", () => {
  const doc = [
    "# Heading",
    "",
    "Para one",
    "continues.",
    "",
    "```js",
    "const a = 1;",
    "",
    "const b = 2;",
    "```",
    "",
    "- item",
    "",
    "  indented continuation",
    "- next",
    "",
    "| a | b |",
    "|---|---|",
    "| 1 | 2 |",
    "",
    "Last *para*",
  ].join("\n");

  it("splits at blank lines, never inside fences or before an indented continuation", () => {
    const blocks = new BlockSplitter().split(`${doc}\n`);
    expect(blocks.join("")).toBe(`${doc}\n`);
    expect(blocks.find((b) => b.startsWith("```"))).toContain("const b = 2;");
    expect(blocks.find((b) => b.startsWith("- item"))).toContain("- next");
    expect(blocks).toHaveLength(6);
  });

  it("streams to the same blocks and tokens as a parse of the whole text", () => {
    const splitter = new BlockSplitter();
    let seen: string[] = [];
    for (let i = 1; i <= doc.length; i += 3) seen = splitter.split(doc.slice(0, i));
    seen = splitter.split(doc);
    expect(seen).toEqual(new BlockSplitter().split(doc));
    const types = (t: string) =>
      marked
        .lexer(t)
        .filter((x) => x.type !== "space")
        .map((x) => x.type);
    expect(seen.flatMap(types)).toEqual(types(doc));
  });

  it("keeps earlier blocks as the same strings while the text grows", () => {
    const s = new BlockSplitter();
    const first = s.split("A\n\nB");
    const second = s.split("A\n\nB more\n\nC\nD");
    expect(second[0]).toBe(first[0]);
    // A line is a block's start only once it is complete.
    expect(second).toEqual(["A\n\n", "B more\n\n", "C\nD"]);
    expect(s.split("other")).toEqual(["other"]);
  });
});

function file(bytes: number[] | Uint8Array, name: string, type: string, size?: number): File {
  const body = new Uint8Array(size ?? bytes.length);
  body.set(bytes instanceof Uint8Array ? bytes : new Uint8Array(bytes));
  return new File([body], name, { type });
}
const PNG = [0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a, 0, 0, 0, 0];
const JPEG = [0xff, 0xd8, 0xff, 0xe0];
const GIF = [0x47, 0x49, 0x46, 0x38, 0x39, 0x61];
const WEBP = [0x52, 0x49, 0x46, 0x46, 1, 0, 0, 0, 0x57, 0x45, 0x42, 0x50];
const PDF = [0x25, 0x50, 0x44, 0x46, 0x2d, 0x31];

describe("attachment screening", () => {
  it.each([
    ["a.png", "image/png", PNG, undefined, "accept", "image/png"],
    ["a.jpg", "image/jpeg", JPEG, undefined, "accept", "image/jpeg"],
    ["a.gif", "image/gif", GIF, undefined, "accept", "image/gif"],
    ["a.webp", "image/webp", WEBP, undefined, "accept", "image/webp"],
    ["a.pdf", "application/pdf", PDF, undefined, "accept", "application/pdf"],
    ["noType.png", "", PNG, undefined, "accept", "image/png"],
    // Declared as one image type, is another: the bytes decide what is sent.
    ["a.jpg", "image/jpeg", PNG, undefined, "accept", "image/png"],
    ["a.svg", "image/svg+xml", [0x3c, 0x73], undefined, "type", ""],
    ["a.bmp", "image/bmp", [0x42, 0x4d], undefined, "type", ""],
    ["notes.txt", "text/plain", [0x61], undefined, "type", ""],
    ["fake.png", "image/png", [0x61, 0x62, 0x63], undefined, "type", ""],
    ["fake.pdf", "application/pdf", PNG, undefined, "type", ""],
    ["empty.png", "image/png", [], undefined, "empty", ""],
    ["huge.png", "image/png", PNG, 5 * 1024 * 1024 + 1, "size", ""],
    ["max.png", "image/png", PNG, 5 * 1024 * 1024, "accept", "image/png"],
    ["big.pdf", "application/pdf", PDF, 6 * 1024 * 1024, "accept", "application/pdf"],
  ])("%s (%s) → %s", async (name, type, bytes, size, outcome, mediaType) => {
    const { accepted, refused } = await screenFiles([file(bytes, name, type, size)]);
    if (outcome === "accept") expect(accepted.map((a) => a.mediaType)).toEqual([mediaType]);
    else expect(refused).toEqual([{ name, reason: outcome }]);
  });

  it("names refused files by reason, with the formats and the limit", () => {
    expect(refusalNotice([])).toBeNull();
    expect(
      refusalNotice([
        { name: "notes.txt", reason: "type" },
        { name: "b.doc", reason: "type" },
      ]),
    ).toEqual({
      title: "Unsupported File Types",
      message: "The following files are not supported: notes.txt, b.doc\n\nSupported formats: Images (JPEG, PNG, GIF, WebP) and PDF",
    });
    const mixed = refusalNotice([
      { name: "e.png", reason: "empty" },
      { name: "h.pdf", reason: "size" },
    ])!;
    expect(mixed.title).toBe("Files Not Attached");
    expect(mixed.message).toContain("empty: e.png");
    expect(mixed.message).toContain("too large: h.pdf");
    expect(mixed.message).toContain("Images up to 5 MB, PDF up to 32 MB");
  });

  it("names sent attachments by position and type, and saves them with a matching filter", () => {
    const items = messageAttachmentItems({
      id: "msg-1",
      role: "user",
      attachments: [
        { media_type: "application/pdf", data: "JVBERg==" },
        { media_type: "image/png", data: "iVBO" },
      ],
    });
    expect(items).toEqual([
      { id: "msg-1-attachment-0", name: "attachment-1.pdf", preview: "data:application/pdf;base64,JVBERg==", type: "pdf" },
      { id: "msg-1-attachment-1", name: "attachment-2.png", preview: "data:image/png;base64,iVBO", type: "image" },
    ]);
    expect(saveDialogFilter(items[0])).toEqual({ name: "PDF Files", extensions: ["pdf"] });
    expect(saveDialogFilter(items[1])).toEqual({ name: "Image Files", extensions: ["png"] });
    expect(saveDialogFilter({ ...items[1], name: "noext" })).toEqual({ name: "Image Files", extensions: ["*"] });
  });
});

describe("small texts", () => {
  it.each([
    ["/home/me/project", "project"],
    ["/home/me/project/", "/home/me/project/"],
    ["/", "/"],
  ])("folder %s shows %s", (path, label) => expect(directoryLabel(path)).toBe(label));

  it("shows unknown model and mode ids as the defaults", () => {
    expect(modelLabel("claude-opus-4-6")).toBe("Opus 4.6");
    expect(modelLabel("some-future-model")).toBe("Sonnet 4.5");
    expect(permissionModeInfo("all").label).toBe("All Tools");
    expect(permissionModeInfo("bogus").id).toBe("write");
  });

  it.each([
    [null, "null", "null"],
    [[1, "a", null, { b: 2 }], "array", '[1, a, null, {"b":2}]'],
    [{ a: 1 }, "object", '{"a":1}'],
    [true, "boolean", "true"],
    [2.5, "number", "2.5"],
    ["s", "string", "s"],
    [undefined, "string", "undefined"],
  ])("JSON value %j is a %s written %s", (value, kind, text) => {
    expect(jsonKind(value)).toBe(kind);
    expect(jsonPlainText(value)).toBe(text);
  });

  it("lists a non-object tool input under one row", () => {
    expect(jsonEntries({ a: 1, b: 2 })).toEqual([
      ["a", 1],
      ["b", 2],
    ]);
    expect(jsonEntries([1, 2])).toEqual([["value", [1, 2]]]);
    expect(jsonEntries("x")).toEqual([["value", "x"]]);
    expect(jsonEntries(undefined)).toEqual([]);
  });
});
