// Escaping for the Markdown we write, so that text reads back as the same text
// and never as emphasis, a list, a heading, a table cell or raw HTML.

const ALWAYS = new Set(["\\", "`", "*", "[", "]", "~", "<", "$"]);
const REFERENCE = /&(?=#[0-9]{1,7};|#[xX][0-9a-fA-F]{1,6};|[A-Za-z][A-Za-z0-9]{1,31};)/g;

/**
 * Escapes text written inside a paragraph, heading, item or cell. `atStart`
 * when the text begins the block, where "#", ">", "-", "+", "1." open blocks.
 */
export function escapeInlineText(text: string, atStart: boolean, inTable = false): string {
  // Most prose holds nothing to escape; the listing renders every block of a long document.
  let out = MAYBE_SYNTAX.test(text) ? escapeChars(text) : text;
  // "|" ends a table cell; elsewhere only a line starting with it makes a table.
  if (inTable) out = out.replace(/\|/g, "\\|");
  if (atStart && BLOCK_START.test(out)) {
    out = out
      .replace(/^(#|>|\|)/, "\\$1")
      .replace(/^([-+])(?=[\s-]|$)/, "\\$1")
      .replace(/^(\d{1,9})([.)])(?=\s|$)/, "$1\\$2");
  }
  return out;
}

const MAYBE_SYNTAX = /[\\`*[\]~<$_=&]|!$|:\/\//;
const BLOCK_START = /^[#>|+\-\d]/;

function escapeChars(text: string): string {
  const word = (c: string | undefined) => c !== undefined && /[\p{L}\p{N}]/u.test(c);
  let out = "";
  for (let i = 0; i < text.length; i++) {
    const c = text[i];
    if (ALWAYS.has(c)) out += "\\" + c;
    // "_" makes emphasis only at a word's edge; snake_case stays readable.
    else if (c === "_" && !(word(text[i - 1]) && word(text[i + 1]))) out += "\\_";
    // "==" is highlight in our dialect.
    else if (c === "=" && text[i + 1] === "=") out += "\\=";
    // "!" right before a link would make it an image.
    else if (c === "!" && i === text.length - 1) out += "\\!";
    else out += c;
  }
  out = out
    .replace(REFERENCE, "\\&")
    // A bare address would come back as a link.
    .replace(/(https?):\/\//gi, "$1\\://");
  return out;
}

/** A link or image address: in angle brackets when it holds spaces, brackets or parentheses. */
export function linkDestination(href: string): string {
  const escaped = String(href).replace(/\\/g, "\\\\").replace(REFERENCE, "\\&");
  if (escaped === "" || /[\s<>()]/.test(escaped)) return `<${escaped.replace(/[<>]/g, "\\$&")}>`;
  return escaped;
}

/** A quoted title; a line feed is written as a reference, as the link stays on one line. */
export function linkTitle(title: string): string {
  return `"${title.replace(/[\\"]/g, "\\$&").replace(REFERENCE, "\\&").replace(/\n/g, "&#10;")}"`;
}
