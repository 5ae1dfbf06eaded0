// Image size and shape become CSS and HTML attributes in every view, and they
// come from collaborators' documents and the agent. So they are numbers only:
// a text value would be pasted into a `style` attribute as it stands ("1;
// position: fixed; ..."). Older versions stored the aspect ratio as the text
// they read from a pasted `style` ("1.5", "16 / 9"); such a value still
// opens, its number kept and anything else dropped.

/** Bounds a sane image shape keeps; outside them a value is dropped, not clamped. */
const MAX_RATIO = 100;
const MAX_WIDTH = 10000;

const NUMBER = String.raw`(\d+(?:\.\d+)?|\.\d+)`;
const RATIO_TEXT = new RegExp(String.raw`^\s*${NUMBER}\s*(?:\/\s*${NUMBER}\s*)?$`);
const WIDTH_TEXT = new RegExp(String.raw`^\s*${NUMBER}\s*(?:px)?\s*$`);

function inRange(n: number, min: number, max: number): number | null {
  return Number.isFinite(n) && n >= min && n <= max ? n : null;
}

/** The aspect ratio as a number (width over height), or null. */
export function imageAspectRatio(value: unknown): number | null {
  if (typeof value === "number") return inRange(value, 1 / MAX_RATIO, MAX_RATIO);
  if (typeof value !== "string") return null;
  const m = RATIO_TEXT.exec(value);
  if (!m) return null;
  const ratio = m[2] === undefined ? Number(m[1]) : Number(m[1]) / Number(m[2]);
  return inRange(ratio, 1 / MAX_RATIO, MAX_RATIO);
}

/** The width in CSS pixels as a number, or null. */
export function imageWidth(value: unknown): number | null {
  if (typeof value === "number") return inRange(value, 1, MAX_WIDTH);
  if (typeof value !== "string") return null;
  const m = WIDTH_TEXT.exec(value);
  return m ? inRange(Number(m[1]), 1, MAX_WIDTH) : null;
}

const textOrNull = (v: unknown): string | null => (typeof v === "string" ? v : null);

/**
 * The attributes an image node is created with, whoever creates it (the CRDT
 * binding, JSON, the HTML parser): numbers for size and shape, text for the
 * rest. Repairing instead of refusing matters: the binding deletes from the
 * shared document any element whose node cannot be created.
 */
export function normalizeImageAttrs(attrs: Record<string, unknown> | null | undefined): Record<string, unknown> {
  const a = attrs ?? {};
  const out: Record<string, unknown> = { ...a };
  out.src = typeof a.src === "string" ? a.src : "";
  if ("loaded" in a) out.loaded = a.loaded === true;
  for (const key of ["alt", "title", "imageId"]) if (key in a) out[key] = textOrNull(a[key]);
  if ("aspectRatio" in a) out.aspectRatio = imageAspectRatio(a.aspectRatio);
  if ("width" in a) out.width = imageWidth(a.width);
  return out;
}

const numberOrNull = (check: (v: unknown) => number | null) => (value: unknown) => {
  if (value !== null && check(value) !== value) throw new RangeError(`Invalid image size: ${String(value)}`);
};
export const validateAspectRatio = numberOrNull(imageAspectRatio);
export const validateWidth = numberOrNull(imageWidth);
