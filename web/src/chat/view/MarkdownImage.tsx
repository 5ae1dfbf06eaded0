import { useState } from "react";
import { safeImageSrc } from "../model/markdown";
import { Icon } from "./Icon";

/** A remote image from the agent's answer: nothing is fetched until the user asks for it. */
export function MarkdownImage({ href, alt, title }: { href: string; alt: string; title?: string }) {
  const [shown, setShown] = useState(false);
  const src = safeImageSrc(href);
  if (!src) return <span className="chat-image-inert">{alt || "image"}</span>;
  if (shown) return <img className="chat-image" src={src} alt={alt} title={title} referrerPolicy="no-referrer" />;
  return (
    <button type="button" className="chat-image-load" title={src} onClick={() => setShown(true)}>
      <Icon name="image" size={14} />
      <span>{alt ? `Load image: ${alt}` : "Load image"}</span>
    </button>
  );
}
