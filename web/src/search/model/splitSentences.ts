// Sentence segmentation for the search index. Each sentence becomes one FTS row, so
// over-splitting ("Dr." / "Smith arrived.") would make hits useless; the rules below
// err on the side of keeping text together.
import { ABBREVIATIONS } from "./abbreviations";

const MARKS = ".!?\u203D\u2E18\u203C\u2047-\u2049\u3002";
const LINE_BREAK_RUNS = /((?:\r\n|\n|\r)+)/;
const CUT_AFTER_MARK_RUN = new RegExp(`(?<=[${MARKS}])(?=\\s)`, "u");
const ONLY_MARKS_AND_SPACE = new RegExp(`^[${MARKS}\\s]+$`, "u");
const MEANINGFUL = /[A-Za-z0-9\u00C0-\u00FF\u00A9\u00AE\u2000-\u3300\uD800-\uDFFF]/;
const VISIBLE = /\S/u;
const LETTER = /\p{L}/u;
const INITIAL_AT_END = /[ .]\p{L}\.?\s*$/u;
const CAPITAL_PERIOD_SPACE = /^\p{Lu}\. $/u;
const ELLIPSIS_AT_END = /(\u2026|\.{2,})\s*$/u;
const TRAILING_MARK = new RegExp(`[${MARKS}]$`, "u");

const OPENING_QUOTES = new Set([
  "\u0022",
  "\uFF02",
  "\u201C",
  "\u201F",
  "\u201E",
  "\u2E42",
  "\u201A",
  "\u00AB",
  "\u2039",
  "\u2035",
  "\u2036",
  "\u2037",
  "\u301D",
  "\u301F",
]);
const CLOSING_QUOTES = new Set(["\u0022", "\uFF02", "\u201D", "\u2019", "\u00BB", "\u203A", "\u2032", "\u2033", "\u2034", "\u301E"]);

function count(text: string, set: Set<string>): number {
  let n = 0;
  for (const ch of text) if (set.has(ch)) n++;
  return n;
}

function countChar(text: string, c: string): number {
  return text.split(c).length - 1;
}

function endsWithAbbreviation(piece: string): boolean {
  const trimmed = piece.trimEnd();
  if (!trimmed.endsWith(".")) return false;
  const withoutMark = trimmed.replace(TRAILING_MARK, "").trimEnd();
  const lastWord = withoutMark.split(/\s+/).pop() ?? "";
  // "(e.g." and "U.S." style: surrounding punctuation and inner periods are not part of the word.
  const word = lastWord.replace(/^[^\p{L}]+/u, "").toLowerCase();
  return ABBREVIATIONS.has(word) || ABBREVIATIONS.has(word.replace(/\./g, ""));
}

function endsSentence(piece: string): boolean {
  if (!LETTER.test(piece)) return false;
  if (INITIAL_AT_END.test(piece)) return false;
  if (CAPITAL_PERIOD_SPACE.test(piece) || /^\p{Lu}\.$/u.test(piece)) return false;
  if (ELLIPSIS_AT_END.test(piece)) return false;
  if (endsWithAbbreviation(piece)) return false;
  return true;
}

function cutPieces(text: string): string[] {
  const pieces: string[] = [];
  for (const part of text.split(LINE_BREAK_RUNS)) {
    if (part === "") continue;
    const sub = LINE_BREAK_RUNS.test(part) && /^[\r\n]+$/.test(part) ? [part] : part.split(CUT_AFTER_MARK_RUN);
    for (const p of sub) {
      if (p === "") continue;
      if (ONLY_MARKS_AND_SPACE.test(p) && pieces.length > 0) pieces[pieces.length - 1] += p;
      else pieces.push(p);
    }
  }
  return pieces;
}

function mergeMeaningless(pieces: string[]): string[] {
  const out: string[] = [];
  let pending = "";
  for (const p of pieces) {
    const meaningful = VISIBLE.test(p) && MEANINGFUL.test(p);
    if (meaningful) {
      out.push(pending + p);
      pending = "";
    } else if (out.length > 0) out[out.length - 1] += p;
    else pending += p;
  }
  if (pending) out.push(pending);
  return out;
}

function mergeNonTerminal(pieces: string[]): string[] {
  const out: string[] = [];
  let acc = "";
  pieces.forEach((p, i) => {
    const cur = acc + p;
    if (i < pieces.length - 1 && !endsSentence(cur)) acc = cur;
    else {
      out.push(cur);
      acc = "";
    }
  });
  return out;
}

function mergeQuotes(pieces: string[]): string[] {
  const out: string[] = [];
  for (let i = 0; i < pieces.length; i++) {
    const p = pieces[i];
    if (count(p, OPENING_QUOTES) === 1 && i + 1 < pieces.length) {
      const next = pieces[i + 1];
      if (count(next, CLOSING_QUOTES) === 1 && next.length < 280) {
        out.push(p + next);
        i += 1;
        continue;
      }
      const after = pieces[i + 2];
      if (after !== undefined && count(after, CLOSING_QUOTES) === 1 && (next + after).length < 280) {
        out.push(p + next + after);
        i += 2;
        continue;
      }
    }
    out.push(p);
  }
  return out;
}

function mergeParentheses(pieces: string[]): string[] {
  const out: string[] = [];
  for (let i = 0; i < pieces.length; i++) {
    const p = pieces[i];
    const next = pieces[i + 1];
    if (countChar(p, "(") === 1 && next !== undefined && next.length < 250 && next.includes(")") && !next.includes("(")) {
      out.push(p + next);
      i += 1;
      continue;
    }
    out.push(p);
  }
  return out;
}

export function splitSentences(text: string): string[] {
  if (!text || text.trim() === "") return [];
  const input = text.replace("\u00A0", " ");
  let pieces = cutPieces(input);
  pieces = mergeMeaningless(pieces);
  pieces = mergeNonTerminal(pieces);
  pieces = mergeQuotes(pieces);
  pieces = mergeParentheses(pieces);
  if (pieces.length === 0) pieces = [input];
  return pieces.map((p) => p.trim()).filter((p) => p !== "");
}
