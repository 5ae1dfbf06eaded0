import type { Node as PMNode } from "prosemirror-model";
import type { NodeView } from "prosemirror-view";
import { localImageUrl } from "./localImageUrls";

function applyAttrs(img: HTMLImageElement, node: PMNode): void {
  const a = node.attrs;
  const src = String(a.src ?? "");
  img.alt = a.alt ?? "";
  if (a.title) img.title = a.title;
  else img.removeAttribute("title");
  if (a.width != null) img.setAttribute("width", String(a.width));
  else img.removeAttribute("width");
  img.style.aspectRatio = a.aspectRatio != null ? String(a.aspectRatio) : "";
  img.classList.toggle("loading", !a.loaded);
  if (a.imageId) img.dataset.imageId = a.imageId;
  img.draggable = true;
  if (src.startsWith("local://")) {
    if (img.dataset.localSrc !== src) {
      img.dataset.localSrc = src;
      img.removeAttribute("src");
      void localImageUrl(src).then((url) => {
        if (url && img.dataset.localSrc === src) img.src = url;
      });
    }
  } else {
    delete img.dataset.localSrc;
    if (img.getAttribute("src") !== src) img.src = src;
  }
}

/** Images draw themselves, resolving local addresses; their DOM is theirs alone. */
export function imageNodeView(_documentId: string) {
  return (node: PMNode): NodeView => {
    const img = document.createElement("img");
    applyAttrs(img, node);
    let current = node;
    return {
      dom: img,
      update(next) {
        if (next.type !== current.type) return false;
        current = next;
        applyAttrs(img, next);
        return true;
      },
      ignoreMutation: () => true,
    };
  };
}
