import { describe, expect, it } from "vitest";
import { saveEmoji, shownEmoji } from "./documentEmoji";

describe("the document's emoji button shows", () => {
  it.each([
    { name: "the agent's emoji over the user's earlier pick", record: { emojiIcon: "🇫🇷" }, picked: "🚀", shown: "🇫🇷" },
    { name: "no emoji once the record has none, whatever was picked", record: { emojiIcon: null }, picked: "🚀", shown: "" },
    { name: "the pick while the document has no record yet", record: null, picked: "🚀", shown: "🚀" },
    { name: "nothing before any record or pick", record: undefined, picked: null, shown: "" },
  ])("$name", ({ record, picked, shown }) => {
    expect(shownEmoji(record, picked)).toBe(shown);
  });

  it("a pick followed by the agent's change shows the agent's emoji (the record both write through)", async () => {
    const record: { emojiIcon?: string | null } = { emojiIcon: "📄" };
    let picked: string | null = null;
    await saveEmoji(
      "🚀",
      "📄",
      async () => ({ status: 200 }),
      (e) => {
        picked = e;
        record.emojiIcon = e;
      },
    );
    expect(shownEmoji(record, picked)).toBe("🚀");
    // What the page's emoji handler does for the agent's change_emoji.
    record.emojiIcon = "🇫🇷";
    expect(shownEmoji(record, picked)).toBe("🇫🇷");
  });
});
