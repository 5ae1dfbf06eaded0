// The part of the search filter language the interface sends: conditions on the
// joined document record, "$documents(field:=value && field:!=value)".
import { HttpError } from "../http.ts";

export type DocFields = Record<string, string | boolean>;
export type Filter = (doc: DocFields) => boolean;

const CONDITION = /^([A-Za-z_][A-Za-z0-9_]*)\s*:\s*(!=|=)?\s*(.+)$/;

function parseValue(raw: string): string | boolean {
  const v = raw.trim().replace(/^`(.*)`$/, "$1");
  if (v === "true") return true;
  if (v === "false") return false;
  return v;
}

export function parseFilter(filterBy: string | undefined): Filter {
  const text = (filterBy ?? "").trim();
  if (text === "") return () => true;
  const join = /^\$documents\((.*)\)$/s.exec(text);
  if (!join) throw new HttpError(400, `Unsupported filter_by: ${text}`);
  const conditions = join[1]!.split("&&").map((c) => {
    const m = CONDITION.exec(c.trim());
    if (!m) throw new HttpError(400, `Unsupported filter condition: ${c.trim()}`);
    const [, field, op, raw] = m;
    const value = parseValue(raw!);
    return (doc: DocFields) => (op === "!=" ? doc[field!] !== value : doc[field!] === value);
  });
  return (doc) => conditions.every((c) => c(doc));
}
