// File names of exports and of the images inside a zip export.

/** The title made safe as a file name on every desktop system; "document" when nothing is left. */
export function exportBaseName(title: string): string {
  const base = title.replace(/[/\\?%*:|"<>]/g, "-").replace(/\s+/g, "_");
  return base === "" ? "document" : base;
}

/** The extension a URL names: letters and digits after a "." reaching the end or a "?". */
function extensionFromUrl(src: string): string | null {
  const m = /\.([A-Za-z0-9]+)(?:\?|$)/.exec(src);
  return m ? m[1] : null;
}

const SIGNATURES: { ext: string; test(b: Uint8Array): boolean }[] = [
  { ext: "png", test: (b) => b[0] === 0x89 && b[1] === 0x50 && b[2] === 0x4e && b[3] === 0x47 },
  { ext: "jpg", test: (b) => b[0] === 0xff && b[1] === 0xd8 && b[2] === 0xff },
  { ext: "gif", test: (b) => ascii(b, 0, 4) === "GIF8" },
  { ext: "webp", test: (b) => ascii(b, 0, 4) === "RIFF" && ascii(b, 8, 12) === "WEBP" },
  { ext: "avif", test: (b) => ascii(b, 4, 12) === "ftypavif" },
  { ext: "bmp", test: (b) => ascii(b, 0, 2) === "BM" },
  { ext: "svg", test: (b) => /^\s*(<\?xml[^>]*>\s*)?(<!--[\s\S]*?-->\s*)*<svg[\s>]/i.test(ascii(b, 0, 512)) },
];

function ascii(b: Uint8Array, from: number, to: number): string {
  return String.fromCharCode(...b.subarray(from, Math.min(to, b.length)));
}

function extensionFromBytes(bytes: Uint8Array): string | null {
  return SIGNATURES.find((s) => s.test(bytes))?.ext ?? null;
}

const same = (a: string, b: string) => {
  const norm = (x: string) => (x.toLowerCase() === "jpeg" ? "jpg" : x.toLowerCase());
  return norm(a) === norm(b);
};

/**
 * The extension for an image file: what its bytes are, so the file opens in any
 * viewer, keeping the URL's spelling when the two agree; the URL's when the bytes
 * are not recognised; "jpg" when neither says.
 */
export function imageExtension(src: string, bytes: Uint8Array): string {
  const fromUrl = extensionFromUrl(src);
  const fromBytes = extensionFromBytes(bytes);
  if (fromBytes) return fromUrl && same(fromUrl, fromBytes) ? fromUrl : fromBytes;
  return fromUrl ?? "jpg";
}
