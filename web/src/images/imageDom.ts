// The elements an image node shows as, in the editor and in the read-only views
// (comment bodies, the review's preview). Styles are built from the node's
// numbers only; the address is set only when the loading rule allows it.
import { DOMSerializer, type Node as PMNode, type Schema } from "prosemirror-model";
import { imageAspectRatio, imageWidth } from "../document";
import { type ImageContext, type ImageDecision, imageDecision } from "./policy";

const LOAD_IMAGE = "Load image";
const IMAGE_NOT_SHOWN = "Image not shown";
const NOT_SHOWN_WHY = "Images from this address are not loaded: only https images from public hosts are shown.";

function hostOf(src: string): string {
  try {
    return new URL(src).host || src.slice(0, 40);
  } catch {
    return src.slice(0, 40);
  }
}

/** Size, shape, text and state of an `<img>` from the node; never its address. */
export function applyImageAttrs(img: HTMLImageElement, node: PMNode): void {
  const a = node.attrs;
  const width = imageWidth(a.width);
  const ratio = imageAspectRatio(a.aspectRatio);
  img.alt = typeof a.alt === "string" ? a.alt : "";
  if (typeof a.title === "string" && a.title) img.title = a.title;
  else img.removeAttribute("title");
  if (width != null) img.setAttribute("width", String(width));
  else img.removeAttribute("width");
  img.style.aspectRatio = ratio != null ? String(ratio) : "";
  img.classList.toggle("loading", !a.loaded);
  if (typeof a.imageId === "string") img.dataset.imageId = a.imageId;
  else delete img.dataset.imageId;
}

function imageElement(node: PMNode, doc: Document = document): HTMLImageElement {
  const img = doc.createElement("img");
  img.referrerPolicy = "no-referrer";
  applyImageAttrs(img, node);
  img.src = String(node.attrs.src);
  return img;
}

/**
 * What shows in place of an image that waits for the user ("ask": a button
 * that loads it) or may not load at all ("block").
 */
export function imagePlaceholder(node: PMNode, decision: Exclude<ImageDecision, "load">, onLoad?: () => void, doc: Document = document): HTMLElement {
  const box = doc.createElement("div");
  box.className = `image-placeholder image-placeholder-${decision}`;
  box.contentEditable = "false";
  const alt = typeof node.attrs.alt === "string" ? node.attrs.alt : "";
  const src = String(node.attrs.src ?? "");
  if (decision === "ask") {
    const button = box.appendChild(doc.createElement("button"));
    button.type = "button";
    button.className = "image-load-button";
    button.textContent = alt ? `${LOAD_IMAGE}: ${alt}` : LOAD_IMAGE;
    button.title = `Load the image from ${hostOf(src)}`;
    button.addEventListener("mousedown", (e) => e.preventDefault());
    button.addEventListener("click", (e) => {
      e.preventDefault();
      e.stopPropagation();
      onLoad?.();
    });
  } else {
    const label = box.appendChild(doc.createElement("span"));
    label.textContent = alt ? `${IMAGE_NOT_SHOWN}: ${alt}` : IMAGE_NOT_SHOWN;
    box.title = NOT_SHOWN_WHY;
  }
  return box;
}

/** The image, or its placeholder; an "ask" placeholder turns into the image when clicked. */
export function ruledImage(node: PMNode, context: ImageContext, doc: Document = document): HTMLElement {
  const decision = imageDecision(node.attrs.src, context);
  if (decision === "load") return imageElement(node, doc);
  const box = imagePlaceholder(node, decision, () => box.replaceWith(imageElement(node, doc)), doc);
  return box;
}

/** A serializer for views that only draw a body: images follow the loading rule. */
export function readOnlySerializer(schema: Schema, context: ImageContext): DOMSerializer {
  const base = DOMSerializer.fromSchema(schema);
  return new DOMSerializer({ ...base.nodes, image: (node) => ruledImage(node, context) }, base.marks);
}
