// Figures of the agent's Markdown road over the CommonMark examples and GFM
// tables (the test in src/agent/commonmark.test.ts asserts them): internal
// errors, words lost, unstable examples by section, and listed lines that do
// not write back unchanged. Run: npx tsx bench/documentCommonmark.ts [numbers…]
import { renderLineListing } from "../src/agent/lines/listing";
import { measureCorpus, summary } from "../src/agent/testing/commonmarkCorpus";

const figures = measureCorpus();
console.log(summary(figures));
console.log(`unstable: ${figures.unstable.map((u) => `${u.example.number} (${u.kind})`).join(", ")}`);
const show = new Set(process.argv.slice(2));
for (const [example, outcome] of figures.outcomes) {
  if (!show.has(String(example.number))) continue;
  console.log(`\n=== ${example.number} ${JSON.stringify(example.markdown)}`);
  if (outcome.kind !== "written") console.log(outcome.error);
  else console.log(renderLineListing(outcome.doc), JSON.stringify({ ...outcome, doc: undefined }, null, 1));
}
