type JsonKind = "string" | "number" | "boolean" | "null" | "array" | "object";

export function jsonKind(value: unknown): JsonKind {
  if (value === null) return "null";
  if (Array.isArray(value)) return "array";
  const t = typeof value;
  if (t === "number" || t === "boolean" || t === "object") return t;
  // Anything JSON cannot hold (undefined, a function) is drawn like a string.
  return "string";
}

// Light-theme colours are the darker shades of each hue: the lighter ones fell below
// 4.5:1 against white and against the badge's own tint.
export const JSON_KIND_STYLE: Record<JsonKind, { badge: string; dark: string; light: string; valueClass: string }> = {
  string: { badge: "str", dark: "#4ade80", light: "#166534", valueClass: "json-value-string" },
  number: { badge: "num", dark: "#60a5fa", light: "#2563eb", valueClass: "json-value-number" },
  boolean: { badge: "bool", dark: "#f59e0b", light: "#92400e", valueClass: "json-value-boolean" },
  null: { badge: "null", dark: "#94a3b8", light: "#475569", valueClass: "json-value-null" },
  array: { badge: "arr", dark: "#a78bfa", light: "#7c3aed", valueClass: "json-value-array" },
  object: { badge: "obj", dark: "#f472b6", light: "#be185d", valueClass: "json-value-object" },
};

/** The text of a value in the table's value cell; nested objects are written as compact JSON. */
export function jsonPlainText(value: unknown): string {
  switch (jsonKind(value)) {
    case "null":
      return "null";
    case "string":
      return typeof value === "string" ? value : String(value);
    case "number":
    case "boolean":
      return String(value);
    case "array":
      return `[${(value as unknown[]).map((v) => (typeof v === "object" && v !== null && !Array.isArray(v) ? safeStringify(v) : jsonPlainText(v))).join(", ")}]`;
    case "object":
      return safeStringify(value);
  }
}

export function safeStringify(value: unknown, indent?: number): string {
  try {
    return JSON.stringify(value, null, indent) ?? String(value);
  } catch {
    return String(value);
  }
}

/**
 * The table lists the entries of an object. A tool input or result of another shape
 * (an array, a bare value, nothing at all) still shows, under one "value" row.
 */
export function jsonEntries(data: unknown): [string, unknown][] {
  if (data !== null && typeof data === "object" && !Array.isArray(data)) return Object.entries(data as object);
  if (data === undefined) return [];
  return [["value", data]];
}
