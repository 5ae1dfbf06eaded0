// Image bytes as they travel between the agent, the stores and the service.

type ImageType = "png" | "jpeg" | "gif" | "webp";

export function bytesToBase64(bytes: Uint8Array): string {
  let binary = "";
  const step = 0x8000;
  for (let i = 0; i < bytes.length; i += step) binary += String.fromCharCode(...bytes.subarray(i, i + step));
  return btoa(binary);
}

/** Strict standard Base64; throws on anything else. */
export function base64ToBytes(text: string): Uint8Array {
  const clean = text.replace(/\s+/g, "");
  if (clean.length % 4 === 1 || !/^[A-Za-z0-9+/]*={0,2}$/.test(clean)) throw new Error("Invalid base64");
  const binary = atob(clean);
  const out = new Uint8Array(binary.length);
  for (let i = 0; i < binary.length; i++) out[i] = binary.charCodeAt(i);
  return out;
}

/** Recognises the four supported formats by their signatures; null otherwise. */
function detectImageType(bytes: Uint8Array): ImageType | null {
  const at = (i: number, ...sig: number[]) => sig.every((b, k) => bytes[i + k] === b);
  if (at(0, 137, 80, 78, 71)) return "png";
  if (at(0, 255, 216, 255)) return "jpeg";
  if (at(0, 71, 73, 70, 56)) return "gif";
  if (at(0, 82, 73, 70, 70) && at(8, 87, 69, 66, 80)) return "webp";
  return null;
}

/** Detects from the first 24 Base64 characters (18 bytes), enough for every signature. */
export function detectImageTypeFromBase64(base64: string): ImageType | null {
  try {
    return detectImageType(base64ToBytes(base64.replace(/\s+/g, "").slice(0, 24)));
  } catch {
    return null;
  }
}
