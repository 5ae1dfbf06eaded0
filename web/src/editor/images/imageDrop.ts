// Dropping picture files into a document: placeholders appear at once, the
// pictures are stored (browser database for local documents, the service for
// cloud ones) and each placeholder is completed in place.
import type { Node as PMNode } from "prosemirror-model";
import { Plugin, PluginKey, type EditorState } from "prosemirror-state";
import type { EditorView } from "prosemirror-view";
import { docSchema, randomUuid } from "../../document";
import { showToast } from "../toast";
import { primeLocalImageUrl } from "./localImageUrls";
import { FileReadError, imageSize, resizeForUpload } from "./resize";

export const BLANK_IMAGE = "/images/blank.png";
export const STANDALONE_UPLOAD_ERROR = "Image upload is not supported in production for test-editor";
export const UPLOAD_FAILED = "Failed to upload image";

export interface ImageStoreDeps {
  isStandalone: boolean;
  isLocalDocument(): Promise<boolean>;
  putLocalImage(record: { id: string; documentID: string; blob: Blob; mimeType: string; createdAt: string }): Promise<unknown>;
  requestUploadUrl(documentId: string, key: string, contentType: string): Promise<{ status: number; data: { url?: string } | null }>;
  put(url: string, blob: Blob, contentType: string): Promise<{ ok: boolean }>;
  publicUrl(uploadUrl: string): string;
  notify?(message: string): void;
  /** A message the user must acknowledge (the window's alert by default). */
  alert?(message: string): void;
}

/** Stores one picture and answers the address the document should use. */
export async function storeImage(documentId: string, imageId: string, blob: Blob, type: string, deps: ImageStoreDeps): Promise<string> {
  if (await deps.isLocalDocument()) {
    await deps.putLocalImage({ id: imageId, documentID: documentId, blob, mimeType: type, createdAt: new Date().toISOString() });
    const address = `local://${documentId}/${imageId}`;
    primeLocalImageUrl(address, blob);
    return address;
  }
  if (deps.isStandalone) throw new Error(STANDALONE_UPLOAD_ERROR);
  try {
    const answer = await deps.requestUploadUrl(documentId, imageId, type);
    if (answer.status !== 200 || !answer.data?.url) throw new Error(UPLOAD_FAILED);
    const sent = await deps.put(answer.data.url, blob, type);
    if (!sent.ok) throw new Error(UPLOAD_FAILED);
    return deps.publicUrl(answer.data.url);
  } catch {
    throw new Error(UPLOAD_FAILED);
  }
}

/** Position of the image with this id, looked up afresh (remote edits may have moved it). */
export function findImageById(doc: PMNode, imageId: string): { pos: number; node: PMNode } | null {
  let found: { pos: number; node: PMNode } | null = null;
  doc.descendants((node, pos) => {
    if (found) return false;
    if (node.type === docSchema.nodes.image && node.attrs.imageId === imageId) {
      found = { pos, node };
      return false;
    }
    return !node.isTextblock;
  });
  return found;
}

/** The top-level block boundary nearest to a point of the view. */
export function dropBoundary(view: EditorView, coords: { left: number; top: number }): number {
  const doc = view.state.doc;
  const hit = view.posAtCoords(coords);
  if (!hit) return doc.content.size;
  const $pos = doc.resolve(hit.pos);
  if ($pos.depth === 0) return hit.pos;
  const index = $pos.index(0);
  const start = $pos.before(1);
  const end = start + doc.child(index).nodeSize;
  const dom = view.nodeDOM(start) as HTMLElement | null;
  if (dom?.getBoundingClientRect) {
    const rect = dom.getBoundingClientRect();
    return coords.top < rect.top + rect.height / 2 ? start : end;
  }
  return hit.pos - start < end - hit.pos ? start : end;
}

export const imageDropKey = new PluginKey<Map<string, number>>("imageDropPlugin");

export function setImageSource(view: EditorView, imageId: string, src: string): boolean {
  const found = findImageById(view.state.doc, imageId);
  if (!found) return false;
  view.dispatch(view.state.tr.setNodeMarkup(found.pos, null, { ...found.node.attrs, src, loaded: true }));
  return true;
}

export async function insertDroppedImages(view: EditorView, files: File[], at: number, deps: ImageStoreDeps): Promise<void> {
  const notify = deps.notify ?? showToast;
  const documentId = view.state.doc.attrs.publicID as string | null;
  if (!documentId) {
    notify("Public ID not found");
    return;
  }
  const placed: { id: string; file: File }[] = [];
  for (const file of [...files].reverse()) {
    let size: { width: number; height: number };
    try {
      size = await imageSize(file);
    } catch (error) {
      if (error instanceof FileReadError) (deps.alert ?? ((m: string) => window.alert(m)))(error.message);
      else notify((error as Error).message);
      continue;
    }
    const id = randomUuid();
    const node = docSchema.nodes.image.create({
      imageId: id,
      src: BLANK_IMAGE,
      alt: file.name,
      title: file.name,
      aspectRatio: size.width / size.height,
      width: size.width,
      loaded: false,
    });
    const pos = Math.min(at, view.state.doc.content.size);
    view.dispatch(view.state.tr.insert(pos, node));
    placed.push({ id, file });
  }
  await Promise.all(
    placed.map(async ({ id, file }) => {
      try {
        const blob = await resizeForUpload(file, file.type);
        const src = await storeImage(documentId, id, blob, file.type, deps);
        if (!(view as unknown as { isDestroyed: boolean }).isDestroyed) setImageSource(view, id, src);
      } catch (error) {
        notify((error as Error).message || UPLOAD_FAILED);
      }
    }),
  );
}

export function imageDropPlugin(deps: ImageStoreDeps): Plugin {
  let dragDepth = 0;
  const setOver = (view: EditorView, on: boolean) => view.dom.classList.toggle("drag-over", on);
  return new Plugin({
    key: imageDropKey,
    props: {
      handleDOMEvents: {
        dragenter(view, event) {
          if (event.dataTransfer?.types.includes("Files")) {
            dragDepth++;
            setOver(view, true);
          }
          return false;
        },
        dragleave(view) {
          dragDepth = Math.max(0, dragDepth - 1);
          if (dragDepth === 0) setOver(view, false);
          return false;
        },
        drop(view) {
          dragDepth = 0;
          setOver(view, false);
          return false;
        },
      },
      handleDrop(view, event) {
        const files = Array.from((event as DragEvent).dataTransfer?.files ?? []).filter((f) => f.type.startsWith("image/"));
        if (files.length === 0) return false;
        event.preventDefault();
        const e = event as DragEvent;
        const at = dropBoundary(view, { left: e.clientX, top: e.clientY });
        void insertDroppedImages(view, files, at, deps);
        return true;
      },
    },
  });
}

export function hasPendingImage(state: EditorState): boolean {
  let pending = false;
  state.doc.descendants((n) => {
    if (n.type === docSchema.nodes.image && !n.attrs.loaded) pending = true;
    return !pending && !n.isTextblock;
  });
  return pending;
}
