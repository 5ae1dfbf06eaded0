// Bundled into the real app's page by documentsInterface.bench.mjs: seeds local
// documents and runs the export inside the web view, with the interface's own code.
import * as Y from "yjs";
import { docSchema } from "../src/document/schema";
import { writeDocToYDoc } from "../src/document/shared/layout";
import { exportDocument } from "../src/export/model/exportDocument";
import { writeLocalContent } from "../src/service/localContent";
import { localDocuments } from "../src/storage/localStores";

// Distinct addresses of one image of the asset table: each is fetched like a remote image.
const imageUrl = (i: number) => `${location.origin}/images/blank.png?i=${i}`;

function bigDoc(blocks: number, images: number): Y.Doc {
  const content: unknown[] = [{ type: "title", content: [{ type: "text", text: "Benchmark" }] }];
  for (let i = 0; i < blocks; i++) {
    if (images > 0 && i % Math.floor(blocks / images) === 0 && i / Math.floor(blocks / images) < images) {
      content.push({ type: "image", attrs: { src: imageUrl(i), alt: `image ${i}` } });
    } else if (i % 10 === 0) content.push({ type: "heading", attrs: { level: 1 }, content: [{ type: "text", text: `Section ${i}` }] });
    else content.push({ type: "paragraph", content: [{ type: "text", text: `Paragraph ${i}: the quick brown fox jumps over the lazy dog.` }] });
  }
  const y = new Y.Doc();
  writeDocToYDoc(docSchema.nodeFromJSON({ type: "doc", content }), y);
  return y;
}

async function seedList(count: number): Promise<void> {
  const base = Date.parse("2026-01-01T00:00:00Z");
  const puts: Promise<unknown>[] = [];
  for (let i = 0; i < count; i++) {
    const at = new Date(base + i * 60_000).toISOString();
    puts.push(
      localDocuments.put({
        publicID: `bench${String(i).padStart(8, "0")}`,
        title: `Document ${i}`,
        emojiIcon: "📄",
        createdAt: at,
        updatedAt: at,
        editedAt: at,
      }),
    );
    if (puts.length >= 500) await Promise.all(puts.splice(0));
  }
  await Promise.all(puts);
}

async function seedBigDocument(publicID: string, blocks: number): Promise<void> {
  const y = bigDoc(blocks, 0);
  await writeLocalContent(publicID, Y.encodeStateAsUpdate(y));
  const at = new Date().toISOString();
  await localDocuments.put({ publicID, title: `Big ${publicID}`, emojiIcon: "📚", createdAt: at, updatedAt: at, editedAt: at });
}

async function timeExport(blocks: number, images: number): Promise<{ ms: number; bytes: number; filename: string }> {
  const y = bigDoc(blocks, images);
  const started = performance.now();
  const result = await exportDocument(y, "Benchmark", true, {
    fetch: (url) => fetch(url),
    getLocalImage: async () => undefined,
  });
  return { ms: performance.now() - started, bytes: result.blob.size, filename: result.filename };
}

declare global {
  interface Window {
    __bench?: unknown;
  }
}

window.__bench = { seedList, seedBigDocument, timeExport };
