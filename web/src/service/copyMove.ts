// Copying and moving documents between the local space and the cloud. Every
// request of a copy must succeed, or the copy fails (and what it created is
// removed again); a move deletes its source only after a complete copy, and a
// delete that fails or is refused is reported in its result, never taken for
// success. So no failure loses the document.
import type { Node as PMNode } from "prosemirror-model";
import { prosemirrorToYXmlFragment } from "y-prosemirror";
import * as Y from "yjs";
import { docSchema } from "../document/schema";
import { getDocumentFragment, readDocFromYDoc } from "../document/shared/layout";
import type { DocumentRecords } from "../records/types";
import type { LocalImageRecord } from "../storage/localStores";
import type { DocumentClient } from "./documentClient";
import { fromBase64, toBase64 } from "../util/base64";

export interface SourceRecord {
  publicID: string;
  title: string;
  emojiIcon: string;
}

export interface CopyMoveDeps {
  cloud: DocumentRecords;
  /** The service's content of a cloud document. */
  cloudContent: Pick<DocumentClient, "getDocumentCurrentContent" | "postDocumentStateUpdate">;
  local: DocumentRecords;
  getLocalImage(id: string): Promise<LocalImageRecord | undefined>;
  /** Opens a document's content database, applies `update`, stores it compacted and closes it. */
  writeLocalContent(publicID: string, update: Uint8Array): Promise<void>;
}

/** A copy that could not be completed; the source was not touched. */
class TransferError extends Error {
  override name = "TransferError";
}

/**
 * What a move did. "moved": the copy is complete and the source is gone.
 * "copied": the copy is complete but the source could not be deleted; it still
 * exists, and `error` says why.
 */
type MoveResult = { outcome: "moved"; newId: string } | { outcome: "copied"; newId: string; error: string };

const succeeded = (answer: { status: number } | null | undefined) => !!answer && answer.status >= 200 && answer.status < 300;

function requireOk(answer: { status: number } | null | undefined, what: string): void {
  if (!succeeded(answer)) throw new TransferError(`${what} (status ${answer?.status ?? "none"})`);
}

type Json = { type: string; attrs?: Record<string, unknown>; content?: Json[] };

function localImageParts(url: string): { documentId: string; imageId: string } {
  const rest = url.slice("local://".length);
  const slash = rest.indexOf("/");
  const imageId = slash >= 0 ? rest.slice(slash + 1) : "";
  if (slash <= 0 || imageId === "" || imageId.includes("/")) throw new TransferError(`Invalid local image URL: ${url}`);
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
    if (!image) throw new TransferError(`Local image not found: ${url}`);
    const stored = await deps.cloud.storeImage(newId, { id: image.id, blob: image.blob, mimeType: image.mimeType });
    if (!stored.ok) {
      throw new TransferError(stored.step === "request" ? "Failed to get cloud image upload URL" : "Failed to upload local image to cloud");
    }
    node.attrs!.src = stored.url;
  }
}

/** Copies a document into the cloud; resolves with the new id once every request succeeded. */
export async function copyToCloud(record: SourceRecord, sourceDoc: Y.Doc, deps: CopyMoveDeps): Promise<string> {
  const created = await deps.cloud.create();
  if (created.status !== 200 || !created.data?.publicID) throw new TransferError("Failed to create document in cloud");
  const newId = created.data.publicID;
  try {
    await fillCloudCopy(newId, record, sourceDoc, deps);
    return newId;
  } catch (e) {
    // Leave no half-made copy behind; the source is untouched either way.
    await deps.cloud.delete(newId).catch(() => undefined);
    throw e instanceof TransferError ? e : new TransferError(e instanceof Error ? e.message : String(e));
  }
}

async function fillCloudCopy(newId: string, record: SourceRecord, sourceDoc: Y.Doc, deps: CopyMoveDeps): Promise<void> {
  const content = await deps.cloudContent.getDocumentCurrentContent(newId);
  if (content.status !== 200) throw new TransferError("Failed to initialize document content in cloud");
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
    const stored = await deps.cloudContent.postDocumentStateUpdate(newId, {
      stateVectorAsBase64: toBase64(Y.encodeStateVector(fresh)),
      updateAsBase64: toBase64(update),
    });
    requireOk(stored, "Failed to store the document content in cloud");
    requireOk(await deps.cloud.update(newId, { title: record.title, emojiIcon: record.emojiIcon }), "Failed to set the document title in cloud");
  } finally {
    fresh.destroy();
  }
}

/** Deletes the source of a complete copy and says whether that worked. */
async function deleteSource(newId: string, remove: () => Promise<{ status: number } | null | undefined>): Promise<MoveResult> {
  let answer: { status: number } | null | undefined;
  try {
    answer = await remove();
  } catch (e) {
    return { outcome: "copied", newId, error: `The original could not be deleted: ${e instanceof Error ? e.message : String(e)}` };
  }
  if (succeeded(answer)) return { outcome: "moved", newId };
  return { outcome: "copied", newId, error: `The original could not be deleted (status ${answer?.status ?? "none"})` };
}

/** Copies a local document into the cloud, then deletes the local one. A failed copy throws `TransferError`. */
export async function moveToCloud(record: SourceRecord, sourceDoc: Y.Doc, deps: CopyMoveDeps): Promise<MoveResult> {
  const newId = await copyToCloud(record, sourceDoc, deps);
  // Deleting a local record removes its images and its content database too, and
  // tells the other windows and the search index.
  return deleteSource(newId, () => deps.local.delete(record.publicID));
}

/** Copies a document into the local space; resolves with the new id once every step succeeded. */
export async function copyToLocal(record: SourceRecord, sourceDoc: Y.Doc, deps: CopyMoveDeps): Promise<string> {
  const update = Y.encodeStateAsUpdate(sourceDoc);
  const created = await deps.local.create().catch(() => null);
  const newId = created?.data?.publicID;
  if (!created || created.status !== 200 || !newId) throw new TransferError("Failed to create document locally");
  try {
    await deps.writeLocalContent(newId, update);
    requireOk(await deps.local.update(newId, { title: record.title, emojiIcon: record.emojiIcon }), "Failed to set the document title locally");
    return newId;
  } catch (e) {
    await deps.local.delete(newId).catch(() => undefined);
    throw e instanceof TransferError ? e : new TransferError(e instanceof Error ? e.message : String(e));
  }
}

/** Copies a cloud document into the local space, then deletes the cloud one. A failed copy throws `TransferError`. */
export async function moveToLocal(record: SourceRecord, sourceDoc: Y.Doc, deps: CopyMoveDeps): Promise<MoveResult> {
  const newId = await copyToLocal(record, sourceDoc, deps);
  return deleteSource(newId, () => deps.cloud.delete(record.publicID));
}
