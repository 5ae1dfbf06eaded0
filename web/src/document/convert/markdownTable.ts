import type { TokenizerExtension, Tokens } from "marked";

// Agents write tables one pipe row at a time, often without a separator row,
// so any run of lines starting with "|" is a table (the first row is the
// header). A cell ending in " colspan=<n>" spans n columns; the empty cells
// that stand for the spanned columns ("||") are dropped.

interface PipeCell {
  header: boolean;
  colspan: number;
  tokens: Tokens.Generic[];
}

export interface PipeTableToken extends Tokens.Generic {
  type: "pipeTable";
  raw: string;
  rows: PipeCell[][];
}

const SEPARATOR = /^[\s|:-]+$/;

/** Cell texts of a pipe row: between the outer pipes, split at unescaped "|", trimmed. */
export function splitPipeRow(line: string): string[] {
  let body = line.trim();
  if (body.startsWith("|")) body = body.slice(1);
  if (body.endsWith("|") && !body.endsWith("\\|")) body = body.slice(0, -1);
  const cells: string[] = [];
  let current = "";
  for (let i = 0; i < body.length; i++) {
    if (body[i] === "\\" && body[i + 1] === "|") {
      current += "|";
      i++;
    } else if (body[i] === "|") {
      cells.push(current.trim());
      current = "";
    } else {
      current += body[i];
    }
  }
  cells.push(current.trim());
  return cells;
}

// A GFM table may leave out the outer pipes; then its second line must be the
// separator row, and its rows run on while they hold a pipe.
const BARE_SEPARATOR = /^ {0,3}\|?\s*:?-+:?\s*(\|\s*:?-+:?\s*)*\|?\s*$/;

function bareTable(src: string): [string] | null {
  // Only the first two lines decide; the tokenizer is tried at every block.
  const first = src.indexOf("\n");
  if (first < 0 || /^ {4}/.test(src) || !src.slice(0, first).includes("|")) return null;
  const secondEnd = src.indexOf("\n", first + 1);
  const second = src.slice(first + 1, secondEnd < 0 ? undefined : secondEnd);
  if (!second.includes("|") || !BARE_SEPARATOR.test(second)) return null;
  const head = secondEnd < 0 ? src.length : secondEnd + 1;
  const rows = /^(?:[^\n]*\|[^\n]*(?:\n|$))*/.exec(src.slice(head))!;
  return [src.slice(0, head) + rows[0]];
}

export const pipeTableExtension: TokenizerExtension = {
  name: "pipeTable",
  level: "block",
  // Where a paragraph may end for a table: only at a pipe that begins a line
  // (the lexer asks from the paragraph's second character on, so a leading
  // "^" would match an escaped "\|" inside a line).
  start: (src: string) => {
    const i = src.indexOf("\n|");
    return i < 0 ? undefined : i + 1;
  },
  tokenizer(src: string) {
    const m = /^(?:\|[^\n]*(?:\n|$))+/.exec(src) ?? bareTable(src);
    if (!m) return undefined;
    const lines = m[0].split("\n").filter((l) => l.trim() !== "");
    const rows: PipeCell[][] = [];
    lines.forEach((line, index) => {
      if (index === 1 && SEPARATOR.test(line)) return;
      const header = rows.length === 0;
      const texts = splitPipeRow(line);
      const cells: PipeCell[] = [];
      for (let i = 0; i < texts.length; i++) {
        let text = texts[i];
        let colspan = 1;
        const span = / colspan=(\d+)$/.exec(text);
        if (span && Number(span[1]) > 1) {
          colspan = Number(span[1]);
          text = text.slice(0, span.index).trim();
          for (let k = 1; k < colspan && texts[i + 1] === ""; k++) i++;
        }
        cells.push({ header, colspan, tokens: this.lexer.inlineTokens(text) });
      }
      rows.push(cells);
    });
    return { type: "pipeTable", raw: m[0], rows } as PipeTableToken;
  },
};
