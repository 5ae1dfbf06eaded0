// The agent's Markdown is untrusted. It is parsed to tokens and drawn as React
// elements (components/chat/MarkdownContent); no HTML text from it ever reaches the page.

const SAFE_LINK = /^(https?:\/\/|mailto:)/i;

/** The address a link may open, or null. Only web and mail addresses leave the page, via the system browser. */
export function safeLinkHref(href: string | null | undefined): string | null {
  if (!href) return null;
  const trimmed = href.trim();
  if (!SAFE_LINK.test(trimmed)) return null;
  try {
    const url = new URL(trimmed);
    if (url.protocol !== "http:" && url.protocol !== "https:" && url.protocol !== "mailto:") return null;
    return url.protocol === "mailto:" ? trimmed : url.href;
  } catch {
    return null;
  }
}

/** Images load only from the web, and only after the user asks. */
export function safeImageSrc(href: string | null | undefined): string | null {
  const safe = safeLinkHref(href);
  return safe && /^https?:/i.test(safe) ? safe : null;
}

const NAMED_ENTITIES: Record<string, string> = { "amp": "&", "lt": "<", "gt": ">", "quot": '"', "apos": "'", "nbsp": "\u00a0", "#39": "'" };

/** Text tokens keep entity references as written; shown as text they must be decoded. */
export function decodeEntities(text: string): string {
  if (!text.includes("&")) return text;
  return text.replace(/&(#x[0-9a-f]+|#[0-9]+|[a-z]+[0-9]*);/gi, (whole, name: string) => {
    const lower = name.toLowerCase();
    if (lower in NAMED_ENTITIES) return NAMED_ENTITIES[lower];
    let code = NaN;
    if (lower.startsWith("#x")) code = parseInt(lower.slice(2), 16);
    else if (lower.startsWith("#")) code = parseInt(lower.slice(1), 10);
    if (!Number.isFinite(code) || code <= 0 || code > 0x10ffff) return whole;
    try {
      return String.fromCodePoint(code);
    } catch {
      return whole;
    }
  });
}

const FENCE = /^ {0,3}(`{3,}|~{3,})/;

/**
 * Cuts Markdown into top-level blocks at blank lines outside fenced code, where the
 * next line starts flush left (an indented line may continue a list item). While a
 * reply streams only the last block changes, so only it is parsed again.
 */
export class BlockSplitter {
  private text = "";
  private blocks: string[] = [];
  private starts: number[] = [];

  split(text: string): string[] {
    if (text === this.text) return this.blocks;
    let from = 0;
    if (this.blocks.length > 0 && text.startsWith(this.text)) {
      // Keep every closed block; re-scan from the start of the last one.
      from = this.starts[this.starts.length - 1];
      this.blocks.pop();
      this.starts.pop();
    } else {
      this.blocks = [];
      this.starts = [];
    }
    this.text = text;
    this.scan(from);
    this.blocks = this.blocks.slice();
    return this.blocks;
  }

  private scan(from: number): void {
    const text = this.text;
    let blockStart = from;
    let pos = from;
    let fence: string | null = null;
    let sawBlank = false;
    while (pos < text.length) {
      const nl = text.indexOf("\n", pos);
      const end = nl < 0 ? text.length : nl;
      const line = text.slice(pos, end);
      const complete = nl >= 0;
      if (fence) {
        const m = FENCE.exec(line);
        if (m && m[1][0] === fence[0] && m[1].length >= fence.length && line.trim() === m[1].trim()) fence = null;
      } else if (line.trim() === "") {
        sawBlank = pos > blockStart;
      } else {
        if (sawBlank && /^\S/.test(line) && complete) {
          this.push(blockStart, pos);
          blockStart = pos;
        }
        sawBlank = false;
        const m = FENCE.exec(line);
        if (m) fence = m[1];
      }
      pos = complete ? end + 1 : end;
    }
    this.push(blockStart, text.length);
  }

  private push(start: number, end: number): void {
    if (end <= start) return;
    this.blocks.push(this.text.slice(start, end));
    this.starts.push(start);
  }
}
