import { it } from "vitest";
import { measureCorpus, summary, docText } from "./testing/commonmarkCorpus";
it("figures", () => { const f = measureCorpus(); console.log(summary(f));
const pick = (process.env.SHOW ?? "").split(",");
for (const [e, o] of f.outcomes) if (pick.includes(String(e.number))) console.log(e.number, JSON.stringify(e.markdown), JSON.stringify(o, (k, v) => k === "doc" ? docText(v) : v, 1));
}, 600000);
