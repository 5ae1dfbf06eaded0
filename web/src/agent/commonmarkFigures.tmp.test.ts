import { it } from "vitest";
import { measureCorpus, summary } from "./testing/commonmarkCorpus";
import { renderLineListing } from "./lines/listing";
it("figures", () => { const f = measureCorpus(); console.log(summary(f));
console.log("UNSTABLE", f.unstable.map(u => `${u.example.number}:${u.kind}`).join(" "));
console.log("REPLACE", f.replaceFailures.map(u => `${u.example.number}:${u.failures.map(x => x.error ? "R" : "C").join("")}`).join(" "));
const pick = (process.env.SHOW ?? "").split(",");
for (const [e, o] of f.outcomes) if (pick.includes(String(e.number))) { const { doc, ...rest } = o as any; console.log("=====", e.number, JSON.stringify(e.markdown), "\n" + (doc ? renderLineListing(doc) : ""), "\n", JSON.stringify(rest, null, 1)); }
}, 600000);
