// Deterministic synthetic documents for the search benchmarks: titles of 3-5 words and
// 20-40 sentences of 8-20 words (a few pages of notes). 40% of words are drawn from 50
// function words, the rest from a 20,000-word vocabulary with a Zipf-like skew; queries
// are 1-2 prefixes (70% of the word, at least 4 letters) of content words of rank
// 50-3,000, as people type them. The same code runs in Node and in the page.
export function makeCorpus(count, seed = 42) {
  let s = seed >>> 0;
  const rand = () => (s = (s * 1664525 + 1013904223) >>> 0) / 4294967296;
  const syllables = [
    "ka",
    "lo",
    "mi",
    "ren",
    "sa",
    "tor",
    "vel",
    "zu",
    "pra",
    "dun",
    "eli",
    "qua",
    "ost",
    "ben",
    "fi",
    "gar",
    "ny",
    "het",
    "wos",
    "cli",
    "mab",
    "rup",
    "sen",
    "tiv",
  ];
  const seen = new Set();
  const vocab = [];
  while (vocab.length < 20000) {
    let w = "";
    const n = 2 + Math.floor(rand() * 3);
    for (let k = 0; k < n; k++) w += syllables[Math.floor(rand() * syllables.length)];
    if (!seen.has(w)) {
      seen.add(w);
      vocab.push(w);
    }
  }
  const functionWords = vocab.splice(0, 50).map((w) => w.slice(0, 3));
  const word = () => (rand() < 0.4 ? functionWords[Math.floor(rand() * functionWords.length)] : vocab[Math.floor(Math.pow(rand(), 1.6) * vocab.length)]);
  const sentence = () => {
    const n = 8 + Math.floor(rand() * 13);
    const words = Array.from({ length: n }, word);
    words[0] = words[0][0].toUpperCase() + words[0].slice(1);
    return `${words.join(" ")}.`;
  };
  const docs = [];
  const base = Date.parse("2025-01-01T00:00:00.000Z");
  for (let i = 0; i < count; i++) {
    const title = Array.from({ length: 3 + Math.floor(rand() * 3) }, word).join(" ");
    const sentences = Array.from({ length: 20 + Math.floor(rand() * 21) }, sentence);
    const at = new Date(base + i * 60_000).toISOString();
    docs.push({
      record: { publicID: `doc${String(i).padStart(9, "0")}`, title, emojiIcon: "📄", createdAt: at, updatedAt: at, editedAt: at },
      sentences,
    });
  }
  const queries = Array.from({ length: 300 }, () => {
    const terms = 1 + Math.floor(rand() * 2);
    return Array.from({ length: terms }, () => {
      const w = vocab[50 + Math.floor(rand() * 2950)];
      return w.slice(0, Math.max(4, Math.ceil(w.length * 0.7)));
    }).join(" ");
  });
  return { docs, queries };
}

export function percentile(sorted, p) {
  if (sorted.length === 0) return NaN;
  const i = Math.min(sorted.length - 1, Math.max(0, Math.ceil((p / 100) * sorted.length) - 1));
  return sorted[i];
}
