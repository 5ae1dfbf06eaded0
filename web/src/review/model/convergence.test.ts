import { describe, expect, it } from "vitest";
import * as Y from "yjs";
import { DocumentAccessor, runDocumentOperation } from "../../agent";
import { session } from "../../agent/testing/harness";
import { getDocumentFragment, readDocFromYDoc, writeDocToYDoc } from "../../document";
import { b } from "../../document/testing/builders";
import { listChanges } from "./changes";
import { acceptChanges, rejectChanges } from "./decide";
import { runRecorded } from "./record";
import { Network, seeds, withSeed } from "../../document/testing/seeded";

const HUMAN = 4; // paragraphs 1..4 belong to the people, the rest to the agent

/** Appends a keystroke to one of the people's paragraphs, the way the editor binding would. */
function type(doc: Y.Doc, paragraph: number, text: string) {
  const el = getDocumentFragment(doc).get(paragraph) as Y.XmlElement;
  const t = el.get(0) as Y.XmlText;
  t.insert(t.length, text);
}

function blockTexts(doc: Y.Doc): string[] {
  const out: string[] = [];
  readDocFromYDoc(doc).forEach((n) => out.push(n.textContent));
  return out;
}

describe("review with people typing and a collaborator deciding", () => {
  it.each(seeds(6))("seed %i: replicas converge, rejected changes are gone, the rest stays", (seed) =>
    withSeed(seed, async (rand) => {
      const pick = rand.pick;
      const paragraphs = Array.from({ length: 12 }, (_, i) => b.p(i < HUMAN ? `human${i}` : `orig${i}`));
      const start = new Y.Doc();
      writeDocToYDoc(b.doc(b.t("Plan"), ...paragraphs), start);
      const net = new Network(rand, 2, { from: start });
      const replicas = net.docs;
      const [user, collab] = replicas;
      const sync = (from: Y.Doc, to: Y.Doc) => net.sync(replicas.indexOf(from), replicas.indexOf(to));

      const typed: string[] = [];
      const untouched = new Set(paragraphs.slice(HUMAN).map((p) => p.textContent));
      let n = 0;
      for (let step = 0; step < 60; step++) {
        const r = rand();
        if (r < 0.35 && untouched.size > 0) {
          // The agent works on the user's replica, on a block no earlier change touched.
          const target = pick([...untouched]);
          untouched.delete(target);
          const line = blockTexts(user).indexOf(target);
          const tool = pick(["insert_line", "replace_line", "delete_line"]);
          const args = tool === "delete_line" ? { line } : { markup: `agent${n++}`, format: "md", line: tool === "insert_line" ? line + 1 : line };
          const ctx = { target: { mode: "headless" as const, accessor: new DocumentAccessor(user) }, session };
          const { result } = await runRecorded(
            ctx,
            { chatSessionId: "s", turnId: `t${step % 3}`, tool },
            async () => (await runDocumentOperation(tool, ctx, args))!,
          );
          expect(result).toEqual({ success: true });
        } else if (r < 0.7) {
          const who = pick([0, 1]);
          const key = `${who ? "c" : "u"}${step};`;
          typed.push(key);
          type(replicas[who], 1 + Math.floor(rand() * HUMAN), key);
        } else if (r < 0.85) {
          net.step();
        } else {
          // Either person decides on a change their replica has seen; each change
          // is decided once, as two people rejecting the same change at once
          // would both put its old blocks back.
          const who = pick(replicas);
          const pending = listChanges(who).filter((c) => c.status === "pending");
          if (pending.length === 0) continue;
          const change = pick(pending);
          const otherSeen = listChanges(who === user ? collab : user).some((c) => c.id === change.id);
          if (otherSeen) sync(who === user ? collab : user, who);
          if (rand() < 0.5) expect(acceptChanges(who, [change.id]).decided).toEqual([change.id]);
          else expect(rejectChanges(who, [change.id])).toEqual({ decided: [change.id], refused: [] });
          sync(who, who === user ? collab : user);
        }
      }
      net.settle();

      expect(readDocFromYDoc(collab).toJSON()).toEqual(readDocFromYDoc(user).toJSON());
      const texts = blockTexts(user).join("\n");
      for (const key of typed) expect(texts).toContain(key);
      for (const c of listChanges(user)) {
        const written = c.after.map((j) => JSON.stringify(j));
        const replaced = c.before.map((j) => JSON.stringify(j));
        const present = (json: string) => texts.includes(JSON.parse(json).content?.[0]?.text ?? "\u0000");
        if (c.status === "rejected") {
          for (const w of written) expect(present(w)).toBe(false);
          for (const r of replaced) expect(present(r)).toBe(true);
        } else {
          for (const w of written) expect(present(w)).toBe(true);
        }
      }
    }),
  );
});
