// Ids are shown to people (heading anchors, local document URLs), so the
// alphabet leaves out "0" and "o", which read alike.
const ID_ALPHABET = "123456789abcdefghijklmnpqrstuvwxyz";
const ID_LENGTH = 13;

const UUID_PATTERN = /^[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}$/;

/** 13 characters drawn uniformly from ID_ALPHABET with the platform's secure RNG. */
export function generateId(): string {
  const n = ID_ALPHABET.length; // 34
  // Rejection sampling keeps the draw uniform: 256 is not a multiple of 34.
  const limit = 256 - (256 % n);
  let out = "";
  const buf = new Uint8Array(32);
  while (out.length < ID_LENGTH) {
    crypto.getRandomValues(buf);
    for (let i = 0; i < buf.length && out.length < ID_LENGTH; i++) {
      if (buf[i] < limit) out += ID_ALPHABET[buf[i] % n];
    }
  }
  return out;
}

/** A random version 4 UUID in canonical lower-case form. */
export function randomUuid(): string {
  return crypto.randomUUID().toLowerCase();
}

export function isUuid(value: unknown): value is string {
  return typeof value === "string" && UUID_PATTERN.test(value);
}
