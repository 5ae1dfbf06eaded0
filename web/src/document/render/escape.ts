const RENDER_ESCAPES: Record<string, string> = {
  "&": "&amp;",
  "<": "&lt;",
  ">": "&gt;",
  '"': "&quot;",
  "'": "&#39;",
  "/": "&#x2F;",
  "`": "&#x60;",
  "=": "&#x3D;",
};

/** Escaping of the HTML rendering read by the agent (text and attribute values). */
export function escapeRenderedHtml(text: string): string {
  return text.replace(/[&<>"'/`=]/g, (c) => RENDER_ESCAPES[c]);
}

const MARKUP_ESCAPES: Record<string, string> = { "&": "&amp;", "<": "&lt;", ">": "&gt;", '"': "&quot;", "'": "&#39;" };

/** Escaping of the HTML produced from agent Markdown before it is parsed. */
export function escapeMarkupHtml(text: string): string {
  return text.replace(/[&<>"']/g, (c) => MARKUP_ESCAPES[c]);
}
