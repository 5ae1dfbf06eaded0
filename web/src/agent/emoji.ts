// One emoji, as the document icon: a flag, a keycap, or a pictographic emoji
// with an optional skin tone, optionally joined to more by zero-width joiners.
const PICTO = "(?:\\p{Emoji_Presentation}|\\p{Extended_Pictographic})";
const MODIFIER = "[\\u{1F3FB}-\\u{1F3FF}]";
const ELEMENT = `${PICTO}${MODIFIER}?`;
const FLAG = "[\\u{1F1E6}-\\u{1F1FF}]{2}";
const KEYCAP = "[0-9#*]\\u{FE0F}?\\u{20E3}";
const SEQUENCE = `${ELEMENT}\\u{FE0F}?(?:\\u{200D}${ELEMENT}\\u{FE0F}?)*`;
const EMOJI = new RegExp(`^(?:${FLAG}|${KEYCAP}|${SEQUENCE})$`, "u");
const LONE_REGIONAL = /^[\u{1F1E6}-\u{1F1FF}]$/u;

export function isValidEmoji(value: unknown): boolean {
  if (typeof value !== "string" || value === "") return false;
  if (LONE_REGIONAL.test(value)) return false;
  return EMOJI.test(value);
}
