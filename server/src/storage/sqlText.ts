// Reading SQL text just far enough to find the `?` placeholders and the `;` between
// statements that are really code, not part of a string, quoted name or comment.

/** Where each stretch of code (outside quotes and comments) starts and ends. */
function codeSpans(sql: string): Array<[number, number]> {
  const spans: Array<[number, number]> = [];
  let start = 0;
  let i = 0;
  const skipTo = (end: number) => {
    spans.push([start, i]);
    i = end;
    start = i;
  };
  while (i < sql.length) {
    const c = sql[i]!;
    if (c === "'" || c === '"') {
      // A doubled quote inside is an escaped quote, not the end.
      let j = i + 1;
      for (;;) {
        const k = sql.indexOf(c, j);
        if (k < 0) {
          j = sql.length;
          break;
        }
        if (sql[k + 1] === c) {
          j = k + 2;
          continue;
        }
        j = k + 1;
        break;
      }
      skipTo(j);
    } else if (c === "-" && sql[i + 1] === "-") {
      const k = sql.indexOf("\n", i);
      skipTo(k < 0 ? sql.length : k);
    } else if (c === "/" && sql[i + 1] === "*") {
      const k = sql.indexOf("*/", i + 2);
      skipTo(k < 0 ? sql.length : k + 2);
    } else if (c === "$") {
      // PostgreSQL's dollar quoting: $$...$$ or $tag$...$tag$ ($1 is a parameter).
      const m = /^\$([A-Za-z_][A-Za-z0-9_]*)?\$/.exec(sql.slice(i));
      if (m) {
        const k = sql.indexOf(m[0], i + m[0].length);
        skipTo(k < 0 ? sql.length : k + m[0].length);
      } else i++;
    } else i++;
  }
  spans.push([start, sql.length]);
  return spans;
}

/** Rewrites `?` placeholders as PostgreSQL's `$1`, `$2`, ... in order. */
export function numberPlaceholders(sql: string): string {
  let out = "";
  let n = 0;
  let last = 0;
  for (const [from, to] of codeSpans(sql)) {
    out += sql.slice(last, from);
    out += sql.slice(from, to).replace(/\?/g, () => `$${++n}`);
    last = to;
  }
  return out + sql.slice(last);
}

/** The non-empty statements of a script, without their separating semicolons. */
export function splitStatements(sql: string): string[] {
  const cuts: number[] = [];
  for (const [from, to] of codeSpans(sql)) {
    for (let i = sql.indexOf(";", from); i >= 0 && i < to; i = sql.indexOf(";", i + 1)) cuts.push(i);
  }
  const out: string[] = [];
  let prev = 0;
  for (const cut of [...cuts, sql.length]) {
    const stmt = sql.slice(prev, cut).trim();
    if (stmt && !isOnlyComments(stmt)) out.push(stmt);
    prev = cut + 1;
  }
  return out;
}

function isOnlyComments(stmt: string): boolean {
  return codeSpans(stmt).every(([from, to]) => stmt.slice(from, to).trim() === "");
}
