import type { Node as PMNode } from "prosemirror-model";
import type { Decoration, EditorView, NodeView } from "prosemirror-view";
import { applyImageAttrs, imagePlaceholder } from "../../images/imageDom";
import { type ImageDecision, imageDecision } from "../../images/policy";
import { isHeld, releaseAgentImage } from "./agentImageGate";
import { localImageUrl } from "./localImageUrls";

function setSource(img: HTMLImageElement, src: string): void {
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

function decide(node: PMNode, decorations: readonly Decoration[], documentId: string): ImageDecision {
  return imageDecision(node.attrs.src, { writer: isHeld(decorations) ? "agent" : "collaborator", documentId });
}

/**
 * Images draw themselves, resolving local addresses; their DOM is theirs alone.
 * An address the loading rule does not allow shows a placeholder instead, and
 * the view is drawn again when the rule's answer changes (a change accepted).
 */
export function imageNodeView(documentId: string) {
  return (node: PMNode, view: EditorView, _getPos: unknown, decorations: readonly Decoration[]): NodeView => {
    const decision = decide(node, decorations, documentId);
    let current = node;
    if (decision !== "load") {
      const dom = imagePlaceholder(node, decision, () => {
        view.dispatch(releaseAgentImage(view.state.tr, String(current.attrs.src)));
      });
      dom.draggable = true;
      return {
        dom,
        update(next, nextDecorations) {
          if (next.type !== current.type || decide(next, nextDecorations, documentId) !== decision || next.attrs.alt !== current.attrs.alt) return false;
          current = next;
          return true;
        },
        stopEvent: (event) => (event.target as Element | null)?.closest?.(".image-load-button") != null,
        ignoreMutation: () => true,
      };
    }
    const img = document.createElement("img");
    img.referrerPolicy = "no-referrer";
    img.draggable = true;
    applyImageAttrs(img, node);
    setSource(img, String(node.attrs.src ?? ""));
    return {
      dom: img,
      update(next, nextDecorations) {
        if (next.type !== current.type || decide(next, nextDecorations, documentId) !== "load") return false;
        current = next;
        applyImageAttrs(img, next);
        setSource(img, String(next.attrs.src ?? ""));
        return true;
      },
      ignoreMutation: () => true,
    };
  };
}
