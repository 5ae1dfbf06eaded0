// Copying and moving documents between the local space and the cloud. Every step
// stops at the first failure; a move deletes its source only after the copy is
// complete, so a failure never loses the document.
import type { Node as PMNode } from "prosemirror-model";
import { prosemirrorToYXmlFragment } from "y-prosemirror";
import * as Y from "yjs";
import { docSchema } from "../document/schema";
import { getDocumentFragment, readDocFromYDoc } from "../document/shared/layout";
import type { LocalImageRecord } from "../storage/local-stores";
import type { DocumentClient } from "./document-client";
import type { LocalEmulation } from "./local-emulation";
import { publicImageUrl } from "./public-images";
import { fromBase64, toBase64 } from "../util/base64";

export interface SourceRecord {
  publicID: string;
  title: string;
  emojiIcon: string;
}

export interface CopyMoveDeps {
  /** Document operations forced to the service. */
  cloud: DocumentClient;
  /** Document operations as usual (a non-local id reaches the service). */
  regular: DocumentClient;
  local: LocalEmulation;
  getLocalImage(id: string): Promise<LocalImageRecord | undefined>;
  /** Opens a document's content database, applies `update`, stores it compacted and closes it. */
  writeLocalContent(publicID: string, update: Uint8Array): Promise<void>;
  fetch: typeof fetch;
  publicImageHost?: string;
}

type Json = { type: string; attrs?: Record<string, unknown>; content?: Json[] };

function localImageParts(url: string): { documentId: string; imageId: string } {
  const rest = url.slice("local://".length);
  const slash = rest.indexOf("/");
  const imageId = slash >= 0 ? rest.slice(slash + 1) : "";
  if (slash <= 0 || imageId === "" || imageId.includes("/")) throw new Error(`Invalid local image URL: ${url}`);
  return { documentId: rest.slice(0, slash), imageId };
}

async function uploadLocalImages(tree: Json, newId: string, deps: CopyMoveDeps): Promise<void> {
  const images: Json[] = [];
  const walk = (n: Json) => {
    if (n.type === "image" && typeof n.attrs?.src === "string" && n.attrs.src.startsWith("local://")) images.push(n);
    n.content?.forEach(walk);
  };
  walk(tree);
  for (const node of images) {
    const url = node.attrs!.src as string;
    const { imageId } = localImageParts(url);
    const image = await deps.getLocalImage(imageId);
    if (!image) throw new Error(`Local image not found: ${url}`);
    const presigned = await deps.cloud.requestImageUpload(newId, image.id, image.mimeType);
    if (presigned.status !== 200 || !presigned.data?.url) throw new Error("Failed to get cloud image upload URL");
    const put = await deps.fetch(presigned.data.url, {
      method: "PUT",
      headers: { "Content-Type": image.mimeType },
      body: image.blob,
    });
    if (!put.ok) throw new Error("Failed to upload local image to cloud");
    node.attrs!.src = publicImageUrl(presigned.data.url, deps.publicImageHost);
  }
}

export async function copyToCloud(record: SourceRecord, sourceDoc: Y.Doc, deps: CopyMoveDeps): Promise<string> {
  const created = await deps.cloud.createDocument();
  if (created.status !== 200 || !created.data?.publicID) throw new Error("Failed to create document in cloud");
  const newId = created.data.publicID;

  const content = await deps.cloud.getDocumentCurrentContent(newId);
  if (content.status !== 200) throw new Error("Failed to initialize document content in cloud");
  const fresh = new Y.Doc();
  try {
    const initial = content.data?.contentAsBase64 ? fromBase64(content.data.contentAsBase64) : new Uint8Array();
    if (initial.length > 0) Y.applyUpdate(fresh, initial);
    const serviceVector = content.data?.stateVectorAsBase64 ? fromBase64(content.data.stateVectorAsBase64) : undefined;

    const tree = readDocFromYDoc(sourceDoc).toJSON() as Json;
    await uploadLocalImages(tree, newId, deps);
    const converted: PMNode = docSchema.nodeFromJSON(tree);

    fresh.transact(() => {
      const fragment = getDocumentFragment(fresh);
      fragment.delete(0, fragment.length);
      prosemirrorToYXmlFragment(converted, fragment);
    });

    const update = serviceVector && serviceVector.length > 0 ? Y.encodeStateAsUpdate(fresh, serviceVector) : Y.encodeStateAsUpdate(fresh);
    await deps.cloud.postDocumentStateUpdate(newId, {
      stateVectorAsBase64: toBase64(Y.encodeStateVector(fresh)),
      updateAsBase64: toBase64(update),
    });
    await deps.cloud.updateDocument(newId, { title: record.title, emojiIcon: record.emojiIcon });
    return newId;
  } finally {
    fresh.destroy();
  }
}

export async function moveToCloud(record: SourceRecord, sourceDoc: Y.Doc, deps: CopyMoveDeps): Promise<string> {
  const newId = await copyToCloud(record, sourceDoc, deps);
  // Deleting through the local route removes the record, its images and its content
  // database, and tells the other windows and the search index.
  await deps.local("DELETE", `/document/${encodeURIComponent(record.publicID)}`, undefined);
  return newId;
}

export async function copyToLocal(record: SourceRecord, sourceDoc: Y.Doc, deps: CopyMoveDeps): Promise<string> {
  const update = Y.encodeStateAsUpdate(sourceDoc);
  const created = await deps.local("POST", "/document", undefined);
  const newId = (created?.data as { publicID?: string } | undefined)?.publicID;
  if (!created || created.status !== 200 || !newId) throw new Error("Failed to create document locally");
  await deps.writeLocalContent(newId, update);
  await deps.local("PUT", `/document/${encodeURIComponent(newId)}`, JSON.stringify({ title: record.title, emojiIcon: record.emojiIcon }));
  return newId;
}

export async function moveToLocal(record: SourceRecord, sourceDoc: Y.Doc, deps: CopyMoveDeps): Promise<string> {
  const newId = await copyToLocal(record, sourceDoc, deps);
  await deps.regular.deleteDocument(record.publicID);
  return newId;
}
