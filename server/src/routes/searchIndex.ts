// The service's search collections: "document_chunks" (a title
// chunk and one chunk per sentence of each document) and "documents". A document is
// re-indexed lazily when its record or its CRDT state changed since the last search.
import * as Y from "yjs";
import type { Database } from "../storage/database.ts";
import type { YjsStore } from "../yjsStore.ts";
import type { DocumentRow } from "./documentsStore.ts";
import { syncHub } from "./syncHub.ts";

const TEXT_BLOCKS = new Set(["title", "paragraph", "heading", "codeBlock"]);

function textOf(el: Y.XmlElement): string {
  let out = "";
  for (const child of el.toArray()) {
    if (child instanceof Y.XmlText) {
      for (const op of child.toDelta() as { insert: unknown }[]) if (typeof op.insert === "string") out += op.insert;
    } else if (child instanceof Y.XmlElement && !TEXT_BLOCKS.has(child.nodeName)) out += ` ${textOf(child)}`;
  }
  return out;
}

function blockTexts(node: Y.XmlElement | Y.XmlFragment, out: string[]): void {
  for (const child of node.toArray()) {
    if (!(child instanceof Y.XmlElement)) continue;
    if (TEXT_BLOCKS.has(child.nodeName)) {
      if (child.nodeName !== "title") out.push(textOf(child));
    } else blockTexts(child, out);
  }
}

/** Sentences of the stored content: a simple split, good enough for the stand-in. */
export function sentencesOf(doc: Y.Doc): string[] {
  const texts: string[] = [];
  blockTexts(doc.getXmlFragment("prosemirror"), texts);
  return texts
    .flatMap((t) => t.split(/(?<=[.!?])\s+/))
    .map((s) => s.trim())
    .filter((s) => s !== "");
}

async function fingerprint(store: YjsStore, row: DocumentRow): Promise<string> {
  const vector = (await store.hasState(row.public_id)) ? Buffer.from(await store.stateVector(row.public_id)).toString("base64") : "";
  return `${row.updated_at}|${row.title}|${vector}`;
}

export async function refreshIndex(db: Database, rows: DocumentRow[]): Promise<void> {
  const store = syncHub(db).store;
  for (const r of rows) {
    const known = await db.get<{ fingerprint: string }>("SELECT fingerprint FROM search_indexed WHERE public_id = ?", [r.public_id]);
    const now = await fingerprint(store, r);
    if (known?.fingerprint === now) continue;
    const sentences = (await store.hasState(r.public_id)) ? sentencesOf(await store.getDoc(r.public_id)) : [];
    await db.transaction(async (tx) => {
      // The mark goes first: a concurrent refresh of the same document waits on
      // its row, then replaces these chunks instead of adding to them.
      await tx.run(
        `INSERT INTO search_indexed (public_id, fingerprint) VALUES (?, ?)
         ON CONFLICT (public_id) DO UPDATE SET fingerprint = excluded.fingerprint`,
        [r.public_id, now],
      );
      await tx.run("DELETE FROM search_chunks WHERE document_id = ?", [r.public_id]);
      await tx.run("DELETE FROM search_documents WHERE public_id = ?", [r.public_id]);
      const chunk = "INSERT INTO search_chunks (content, content_type, document_id, position) VALUES (?, ?, ?, ?)";
      if (r.title.trim() !== "") await tx.run(chunk, [r.title, "title", r.public_id, 0]);
      for (const [i, s] of sentences.entries()) await tx.run(chunk, [s, "content", r.public_id, i + 1]);
      await tx.run("INSERT INTO search_documents (title, text_content, public_id) VALUES (?, ?, ?)", [r.title, sentences.join(" "), r.public_id]);
    });
  }
}
