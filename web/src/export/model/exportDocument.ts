// A document as a Markdown file, or with its images as a zip archive.
import { zipSync } from "fflate";
import type { Node as PMNode } from "prosemirror-model";
import type * as Y from "yjs";
import { getDocumentFragment, readDocFromYDoc } from "../../document/shared/layout";
import { commentTexts, withCommentFootnotes, withoutComments } from "./commentFootnotes";
import { exportBaseName, imageExtension } from "./fileName";
import { documentMarkdown } from "./markdownExport";

export interface ExportResult {
  blob: Blob;
  filename: string;
  contentType: "text/markdown" | "application/zip";
  /** What went into the file, to tell the user. */
  summary: ExportSummary;
}

export interface ExportSummary {
  images: number;
  imagesLeftOut: number;
  /** Comment threads written as footnotes (0 unless they were asked for). */
  commentThreads: number;
}

export interface ExportOptions {
  /**
   * Comment threads are a private discussion about the text: they go into the file
   * (as numbered footnotes) only when the user asks for them.
   */
  includeComments?: boolean;
}

export interface ExportDeps {
  fetch(url: string): Promise<{ ok: boolean; statusText: string; arrayBuffer(): Promise<ArrayBuffer> }>;
  /** A local image's bytes by image id, or undefined when the store has none. */
  getLocalImage(imageId: string): Promise<Blob | undefined>;
}

function imageSources(doc: PMNode): string[] {
  const seen = new Set<string>();
  doc.descendants((node) => {
    if (node.type.name === "image" && typeof node.attrs.src === "string" && node.attrs.src !== "") seen.add(node.attrs.src);
  });
  return [...seen];
}

function decodeDataUrl(src: string): Uint8Array {
  const m = /^data:[^;,]*;base64,(.*)$/s.exec(src);
  if (!m) throw new Error(`Unsupported data URI format: ${src}`);
  const binary = atob(m[1]);
  const out = new Uint8Array(binary.length);
  for (let i = 0; i < binary.length; i++) out[i] = binary.charCodeAt(i);
  return out;
}

async function imageBytes(src: string, isLocal: boolean, deps: ExportDeps): Promise<Uint8Array> {
  if (src.startsWith("data:")) return decodeDataUrl(src);
  if (isLocal && src.startsWith("local://")) {
    const imageId = src.slice("local://".length).split("/")[1] ?? "";
    const blob = imageId ? await deps.getLocalImage(imageId) : undefined;
    if (!blob) throw new Error(`Local image not found: ${src}`);
    return new Uint8Array(await blob.arrayBuffer());
  }
  const res = await deps.fetch(src);
  if (!res.ok) throw new Error(`Failed to download image from ${src}: ${res.statusText}`);
  return new Uint8Array(await res.arrayBuffer());
}

const NOTHING: ExportSummary = { images: 0, imagesLeftOut: 0, commentThreads: 0 };

function markdownResult(text: string, base: string, summary: ExportSummary = NOTHING): ExportResult {
  return { blob: new Blob([text], { type: "text/markdown" }), filename: `${base}.md`, contentType: "text/markdown", summary };
}

export async function exportDocument(sharedDoc: Y.Doc, title: string, isLocal: boolean, deps: ExportDeps, options: ExportOptions = {}): Promise<ExportResult> {
  const base = exportBaseName(title);
  if (getDocumentFragment(sharedDoc).length === 0) return markdownResult(`# ${title}\n\n`, base);

  const source = readDocFromYDoc(sharedDoc);
  const { doc, footnotes } = options.includeComments ? withCommentFootnotes(source, commentTexts(sharedDoc)) : { doc: withoutComments(source), footnotes: "" };
  const commentThreads = footnotes ? footnotes.split("\n").length : 0;
  // The references go into the text as "[^n]", which the Markdown writer
  // escapes like any literal bracket; they are meant as footnote syntax.
  const withNotes = (md: string) => (footnotes ? `${md.replace(/\\\[\^(\d+)\\\]/g, "[^$1]")}\n${footnotes}\n` : md);

  const files: Record<string, Uint8Array> = {};
  const names = new Map<string, string>();
  let n = 0;
  for (const src of imageSources(doc)) {
    try {
      const bytes = await imageBytes(src, isLocal, deps);
      const filename = `image-${++n}.${imageExtension(src, bytes)}`;
      names.set(src, filename);
      files[`images/${filename}`] = bytes;
    } catch (error) {
      // The image keeps its original address in the text, so nothing points at a missing file.
      console.error("[export] image left out:", error instanceof Error ? error.message : error);
    }
  }
  const markdown = withNotes(documentMarkdown(doc, (src) => (names.has(src) ? `./images/${names.get(src)}` : src)));
  const summary: ExportSummary = { images: names.size, imagesLeftOut: imageSources(doc).length - names.size, commentThreads };
  if (names.size === 0) return markdownResult(markdown, base, summary);

  files[`${base}.md`] = new TextEncoder().encode(markdown);
  const zip = zipSync(files, { level: 9 });
  return { blob: new Blob([zip], { type: "application/zip" }), filename: `${base}.zip`, contentType: "application/zip", summary };
}
