// The emoji catalogue ("/emojis.json"), loaded once, and its search index.

export interface EmojiRecord {
  char: string;
  name: string;
  keywords: string[];
  category: string;
}

interface RawEntry {
  n: string[];
  u: string;
  a: string;
  v?: string[];
}

export const CATEGORY_ORDER = ["smileys_people", "animals_nature", "food_drink", "travel_places", "activities", "objects", "symbols", "flags"] as const;
export const CATEGORY_LABELS: Record<string, { name: string; icon: string }> = {
  smileys_people: { name: "Smileys & People", icon: "😊" },
  animals_nature: { name: "Animals & Nature", icon: "🐶" },
  food_drink: { name: "Food & Drink", icon: "🍕" },
  travel_places: { name: "Travel & Places", icon: "✈️" },
  activities: { name: "Activities", icon: "⚽" },
  objects: { name: "Objects", icon: "💡" },
  symbols: { name: "Symbols", icon: "❤️" },
  flags: { name: "Flags", icon: "🚩" },
};
export const FREQUENT = ["👍", "😂", "❤️", "🔥", "✨", "🙏", "😍", "🥰", "😭", "💯", "🎉", "🤝", "👏", "😊", "😀", "😁", "😃", "😉", "🤣", "😘"];

const ZWJ = "\u200d";

export function charOf(unified: string): string {
  return String.fromCodePoint(...unified.split("-").map((h) => parseInt(h, 16)));
}

/** Whether the system draws a joined sequence as one glyph. */
export function drawsAsOneGlyph(seq: string, measure: (text: string) => number): boolean {
  const one = measure("😀");
  const two = measure("😀😀");
  return measure(seq) <= (one + two) / 2;
}

function canvasMeasure(): ((text: string) => number) | null {
  try {
    const ctx = document.createElement("canvas").getContext("2d");
    if (!ctx) return null;
    ctx.font = "16px serif";
    return (t) => ctx.measureText(t).width;
  } catch {
    return null;
  }
}

export function buildRecords(raw: Record<string, RawEntry[]>, measure: ((t: string) => number) | null): EmojiRecord[] {
  const out: EmojiRecord[] = [];
  for (const category of CATEGORY_ORDER) {
    for (const entry of raw[category] ?? []) {
      if (!entry?.u || !Array.isArray(entry.n) || entry.n.length === 0) continue;
      const char = charOf(entry.u);
      if (char.includes(ZWJ) && measure && !drawsAsOneGlyph(char, measure)) continue;
      out.push({ char, name: entry.n[0], keywords: entry.n, category });
    }
  }
  return out;
}

let loading: Promise<EmojiRecord[]> | null = null;

export function loadEmojis(fetcher: typeof fetch = (i, init) => fetch(i, init)): Promise<EmojiRecord[]> {
  if (!loading) {
    loading = fetcher("/emojis.json")
      .then((r) => {
        if (!r.ok) throw new Error(`emojis.json: ${r.status}`);
        return r.json();
      })
      .then((raw) => buildRecords(raw as Record<string, RawEntry[]>, canvasMeasure()))
      .catch((error: unknown) => {
        loading = null;
        throw error;
      });
  }
  return loading;
}

function keywordsOf(record: EmojiRecord): string[] {
  const out = new Set<string>();
  for (const k of record.keywords) {
    const norm = k.toLowerCase().replace(/-/g, " ");
    out.add(norm);
    for (const w of norm.split(/[\s_]+/)) if (w.length > 1) out.add(w);
  }
  return [...out];
}

function isSubsequence(query: string, text: string): boolean {
  let i = 0;
  for (const ch of text) if (ch === query[i]) i++;
  return i === query.length;
}

export class EmojiIndex {
  private readonly cache = new Map<string, EmojiRecord[]>();
  private readonly keywords: string[][];
  private frequent: string[] = FREQUENT;
  private readonly byChar: Map<string, EmojiRecord>;

  constructor(private readonly records: EmojiRecord[]) {
    this.keywords = records.map(keywordsOf);
    this.byChar = new Map(records.map((r) => [r.char, r]));
  }

  search(query: string, limit = 5): EmojiRecord[] {
    const q = query.toLowerCase().trim();
    if (!q) return [];
    const key = `${q}\u0000${limit}`;
    const hit = this.cache.get(key);
    if (hit) return hit;
    const seen = new Set<number>();
    const out: EmojiRecord[] = [];
    const names = this.records.map((r) => r.name.toLowerCase());
    const pass = (test: (i: number) => boolean) => {
      for (let i = 0; i < this.records.length && out.length < limit; i++) {
        if (!seen.has(i) && test(i)) {
          seen.add(i);
          out.push(this.records[i]);
        }
      }
    };
    const squeezed = q.replace(/[\s-]/g, "");
    pass((i) => names[i] === q);
    pass((i) => names[i].startsWith(q));
    pass((i) => this.keywords[i].some((k) => k.startsWith(q)));
    pass((i) => names[i].includes(q));
    pass((i) => names[i].replace(/[\s-]/g, "").includes(squeezed));
    if (q.length >= 4) pass((i) => isSubsequence(q, names[i]));
    if (this.cache.size >= 50) this.cache.delete(this.cache.keys().next().value!);
    this.cache.set(key, out);
    return out;
  }

  setFrequent(chars: string[]): void {
    this.frequent = chars;
  }

  getFrequent(): EmojiRecord[] {
    return this.frequent.map((c) => this.byChar.get(c) ?? this.byChar.get(c.replace(/\ufe0f/g, ""))).filter((r): r is EmojiRecord => !!r);
  }

  inCategory(category: string): EmojiRecord[] {
    return this.records.filter((r) => r.category === category);
  }
}

let index: Promise<EmojiIndex> | null = null;
export function emojiIndex(): Promise<EmojiIndex> {
  if (!index)
    index = loadEmojis()
      .then((r) => new EmojiIndex(r))
      .catch((e) => {
        index = null;
        throw e;
      });
  return index;
}
