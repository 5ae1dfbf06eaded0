// Our Markdown nests list content by two spaces per level ("1. a" then
// "  - b"). CommonMark wants nested content under an ordered item indented to
// the item's text column (three spaces for "1. "), so "  - b" would become a
// sibling item. Re-indent list content to the columns the parser expects;
// bullet lists ("- ") already line up and are left as they are, and so is
// content already indented to its item's text, as CommonMark writes it.

const ITEM = /^( *)([-*+]|\d{1,9}[.)])( +|$)/;
const FENCE = /^ *(```|~~~)/;

interface OpenItem {
  written: number;
  /** Where the item's line now starts; its text column. */
  real: number;
  column: number;
}

export function normalizeListIndentation(markdown: string): string {
  const lines = markdown.split("\n");
  const stack: OpenItem[] = [];
  let inFence = false;
  for (let i = 0; i < lines.length; i++) {
    const line = lines[i];
    if (line.trim() === "") continue;
    const written = line.length - line.trimStart().length;
    while (stack.length && stack[stack.length - 1].written + 2 > written) stack.pop();
    const parent = stack[stack.length - 1];
    const shifted = parent ? written + (parent.real - parent.written) : written;
    const real = !parent || shifted >= parent.column ? shifted : parent.column + (written - parent.written - 2);
    const fixed = " ".repeat(Math.max(0, real)) + line.trimStart();
    if (FENCE.test(line)) inFence = !inFence;
    if (parent) lines[i] = fixed;
    if (inFence) continue;
    // Four spaces past where an item could start make code, not an item.
    const item = written - (parent ? parent.written : 0) < 4 + (parent ? 2 : 0) ? ITEM.exec(fixed) : null;
    // Only a list starting at 1 may interrupt a paragraph; a nested list that
    // goes on counting from elsewhere ("  3. c" under "2. b") is set off by a
    // blank line, or it would read as more text of the item above.
    if (item && parent && /^\d+/.test(item[2]) && parseInt(item[2], 10) !== 1 && lines[i - 1]?.trim()) lines[i] = "\n" + lines[i];
    if (item) stack.push({ written, real: item[1].length, column: item[1].length + item[2].length + 1 });
    else if (!parent) stack.length = 0;
  }
  return lines.join("\n");
}
