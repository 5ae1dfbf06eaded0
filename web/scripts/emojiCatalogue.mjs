// Turns emojibase's English dataset into the compact catalogue the emoji
// pickers load from "/emojis.json": { category: [{ n, u, a, v? }] }.

// emojibase group number -> catalogue category. Group 2 ("component": bare skin
// tones and hair pieces) is not pickable on its own and is left out, as are the
// regional indicator letters, which carry no group at all.
export const GROUP_CATEGORY = {
  0: "smileys_people",
  1: "smileys_people",
  3: "animals_nature",
  4: "food_drink",
  5: "travel_places",
  6: "activities",
  7: "objects",
  8: "symbols",
  9: "flags",
};

export const CATEGORIES = ["custom", "smileys_people", "animals_nature", "food_drink", "travel_places", "activities", "objects", "symbols", "flags"];

// Emoji versions before 11 were numbered apart from Unicode; the catalogue
// records a Unicode version instead. For E1.0-E5.0 that is the newest Unicode
// release the emoji version covered, an upper bound that never claims a
// character is older than it is (pickers use it to hide what the system lacks).
const UNICODE_FOR_EMOJI_VERSION = { 0.6: "6.0", 0.7: "7.0", 1: "8.0", 2: "8.0", 3: "9.0", 4: "9.0", 5: "10.0" };

export function unicodeVersion(emojiVersion) {
  const mapped = UNICODE_FOR_EMOJI_VERSION[emojiVersion];
  if (mapped) return mapped;
  if (typeof emojiVersion !== "number" || !Number.isFinite(emojiVersion)) {
    throw new Error(`Unknown emoji version: ${emojiVersion}`);
  }
  return Number.isInteger(emojiVersion) ? `${emojiVersion}.0` : String(emojiVersion);
}

export function codePointsOf(text) {
  return Array.from(text, (ch) => ch.codePointAt(0).toString(16)).join("-");
}

// emojibase's `emoji` is the fully qualified sequence, but it also appends a
// presentation selector to characters that are emoji by default (type 1), which
// would make "1f44d-fe0f" out of a plain thumbs up. For those the hexcode is
// already the form people type and paste.
function unifiedOf(entry) {
  if (entry.type !== 1) return codePointsOf(entry.emoji);
  // Keycap hexcodes are zero-padded ("0023-FE0F-20E3").
  return entry.hexcode
    .split("-")
    .map((hex) => parseInt(hex, 16).toString(16))
    .join("-");
}

function namesOf(entry, shortcodes) {
  const codes = shortcodes[entry.hexcode];
  const list = [entry.label, ...(Array.isArray(codes) ? codes : codes ? [codes] : [])];
  const names = [];
  for (const raw of list) {
    const name = raw.replaceAll("_", " ").trim();
    if (name && !names.includes(name)) names.push(name);
  }
  return names;
}

/**
 * @param {Array<object>} data emojibase-data/en/data.json
 * @param {Record<string, string | string[]>} shortcodes emojibase-data/en/shortcodes/emojibase.json
 */
export function buildCatalogue(data, shortcodes) {
  const catalogue = Object.fromEntries(CATEGORIES.map((c) => [c, []]));
  const ordered = [...data].sort((a, b) => (a.order ?? 0) - (b.order ?? 0));
  for (const entry of ordered) {
    const category = GROUP_CATEGORY[entry.group];
    if (!category) continue;
    const record = { n: namesOf(entry, shortcodes), u: unifiedOf(entry), a: unicodeVersion(entry.version) };
    if (entry.skins?.length) record.v = entry.skins.map(unifiedOf);
    catalogue[category].push(record);
  }
  return catalogue;
}
