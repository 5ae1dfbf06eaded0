// Build step: writes public/emojis.json (a build product, not committed) from the
// emojibase dataset pinned in package.json.
import { mkdirSync, readFileSync, writeFileSync } from "node:fs";
import { createRequire } from "node:module";
import { dirname, resolve } from "node:path";
import { fileURLToPath } from "node:url";
import { buildCatalogue } from "./emojiCatalogue.mjs";

const require = createRequire(import.meta.url);
const readJson = (specifier) => JSON.parse(readFileSync(require.resolve(specifier), "utf8"));

const data = readJson("emojibase-data/en/data.json");
const shortcodes = readJson("emojibase-data/en/shortcodes/emojibase.json");
const catalogue = buildCatalogue(data, shortcodes);

const out = resolve(dirname(fileURLToPath(import.meta.url)), "../public/emojis.json");
mkdirSync(dirname(out), { recursive: true });
writeFileSync(out, JSON.stringify(catalogue));
const counts = Object.entries(catalogue).map(([k, v]) => `${k} ${v.length}`);
console.log(`emojis.json: ${counts.join(", ")}`);
