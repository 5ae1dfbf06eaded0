// @vitest-environment jsdom
import { afterEach, describe, expect, it } from "vitest";
import { EmojiIndex, buildRecords, type EmojiRecord } from "../emoji/catalogue";
import { doc, h, li, makeEditor, ol, outline, p, placeCursor, press, title, type, type TestEditor } from "../testing/harness";
import { applyBlockKind, canApplyBlockKind, headingLevelCheck, todayText } from "./blockCommands";
import { moveFocus } from "./emojiGrid";
import { emojiSuggestKey, slashMenuKey } from "./menuPlugins";
import { applySlashItem } from "./slashApply";
import { itemsFor, scopesAt } from "./slashItems";
import { tooltipPlacement } from "../view/menus/SelectionTooltip";

let ed: TestEditor | null = null;
afterEach(() => {
  ed?.destroy();
  ed = null;
});
function open(...blocks: Parameters<typeof doc>) {
  ed = makeEditor(doc(title("T"), ...blocks));
  placeCursor(ed.view);
  return ed.view;
}
const body = () => outline(ed!.view.state.doc).replace(/^title\(T\) ?/, "");

describe("slash menu", () => {
  it.each([
    ["start of a top-level paragraph", p("|"), ["blockNode", "inline"]],
    ["mid-word", p("ab|c"), []],
    ["after a space", p("ab |"), ["inline"]],
    ["start of a list item", ol(li(p("|x"))), ["startOfLineItem", "inline"]],
  ])("scopes at %s", (_n, block, scopes) => {
    const view = open(block);
    expect(scopesAt(view.state)).toEqual(scopes);
  });

  it.each([
    ["num", ["blockNode"], ["Numbered List"]],
    ["#", ["blockNode"], ["Heading 1", "Heading 2", "Heading 3"]],
    ["", ["inline"], ["Date", "Type / into text"]],
  ])("filter %j", (text, scopes, names) => {
    expect(itemsFor(scopes as never, text).map((i) => i.name)).toEqual(names);
  });

  it("opens on '/' where allowed, types '/' elsewhere, and applies a chosen item", () => {
    const view = open(p("ab|"));
    expect(press(view, "/")).toBe(false);
    ed!.destroy();
    const v2 = open(p("|"));
    expect(press(v2, "/")).toBe(true);
    expect(slashMenuKey.getState(v2.state)?.popupState).toBe("active");
    applySlashItem(v2, "h2");
    expect(slashMenuKey.getState(v2.state)?.popupState).toBe("inactive");
    expect(body()).toBe("heading2()");
  });

  it.each([
    [
      "table replaces an empty paragraph",
      "table",
      "table[table_row[table_header[paragraph()] table_header[paragraph()] table_header[paragraph()]] table_row[table_cell[paragraph()] table_cell[paragraph()] table_cell[paragraph()]] table_row[table_cell[paragraph()] table_cell[paragraph()] table_cell[paragraph()]]] paragraph()",
    ],
    ["checkbox list", "ul-checkbox-list", "bulletList[listItem[checkbox paragraph()]]"],
    ["rule", "hr", "horizontalRule paragraph()"],
  ])("%s", (_n, id, expected) => {
    const view = open(p("|"));
    applySlashItem(view, id);
    expect(body()).toBe(expected);
  });

  it("a new list joins the list of the same type before it", () => {
    const view = open(ol(li(p("a"))), p("|b"));
    applySlashItem(view, "ol");
    expect(body()).toBe("orderedList[listItem[paragraph(a)] listItem[paragraph(b)]]");
  });

  it("spells today's date in US English and checks heading levels", () => {
    expect(todayText(new Date(2026, 11, 11))).toBe("December 11, 2026");
    expect(() => headingLevelCheck(undefined)).toThrow("Heading annotation is required. Got: undefined ");
    expect(() => headingLevelCheck(4)).toThrow("Expecte level to be between 1 and 3. Got 4");
  });
});

describe("block type bar", () => {
  it("turns a heading of the same level back into a paragraph", () => {
    const view = open(h(2, "x|"));
    view.dispatch(applyBlockKind(view.state, "h2", { toggle: true })!);
    expect(body()).toBe("paragraph(x)");
  });

  it("switches a numbered list to bullets and unwraps a list of the same type", () => {
    const view = open(ol(li(p("a|")), li(p("b"))));
    view.dispatch(applyBlockKind(view.state, "ul", { toggle: true })!);
    expect(body()).toBe("bulletList[listItem[paragraph(a)] listItem[paragraph(b)]]");
    view.dispatch(applyBlockKind(view.state, "ul", { toggle: true })!);
    expect(body()).toBe("paragraph(a) paragraph(b)");
  });

  it("enables code, rule and table only in top-level paragraphs and headings outside lists", () => {
    const view = open(ol(li(p("a|"))));
    expect(["code", "hr", "table", "h1", "ul"].map((k) => canApplyBlockKind(view.state, k as never))).toEqual([false, false, false, false, true]);
  });
});

describe("emoji suggestions", () => {
  it("open after ':' following a space, follow the query and close on a space", () => {
    const view = open(p("hi |"));
    type(view, ":smi");
    expect(emojiSuggestKey.getState(view.state)).toMatchObject({ active: true, query: "smi" });
    type(view, " ");
    expect(emojiSuggestKey.getState(view.state)?.active).toBe(false);
    ed!.destroy();
    const v2 = open(p("a|"));
    type(v2, ":x");
    expect(emojiSuggestKey.getState(v2.state)?.active).toBe(false);
  });
});

describe("emoji search", () => {
  const rec = (name: string, extra: string[] = []): EmojiRecord => ({ char: name, name, keywords: [name, ...extra], category: "symbols" });
  const index = new EmojiIndex([
    rec("grinning"),
    rec("smile"),
    rec("smiley"),
    rec("cat", ["smirking-cat"]),
    rec("big smile face"),
    rec("sweat smile"),
    rec("slightly frowning"),
  ]);

  it("orders exact, prefix, keyword, substring and subsequence matches", () => {
    expect(index.search("smile", 10).map((r) => r.name)).toEqual(["smile", "smiley", "big smile face", "sweat smile"]);
    expect(index.search("smi", 2).map((r) => r.name)).toEqual(["smile", "smiley"]);
    expect(index.search("smirk", 5).map((r) => r.name)).toEqual(["cat"]);
    expect(index.search("bigsmile", 5).map((r) => r.name)).toEqual(["big smile face"]);
    expect(index.search("sfrn", 5).map((r) => r.name)).toEqual(["slightly frowning"]);
    expect(index.search("  ", 5)).toEqual([]);
  });

  it("leaves out joined sequences the system cannot draw as one glyph", () => {
    const raw = {
      smileys_people: [
        { n: ["family"], u: "1f468-200d-1f469", a: "2.0" },
        { n: ["grin"], u: "1f600", a: "1.0" },
      ],
      custom: [{ n: ["x"], u: "41", a: "1" }],
    };
    const wide = (t: string) => [...t].length * 10;
    expect(buildRecords(raw, wide).map((r) => r.name)).toEqual(["grin"]);
    expect(buildRecords(raw, () => 10).map((r) => r.name)).toEqual(["family", "grin"]);
  });
});

describe("placement and grid keys", () => {
  it("centres the toolbar over a one-line selection and over the column otherwise", () => {
    const one = tooltipPlacement({ left: 100, top: 200, bottom: 220 }, { left: 150, top: 201, right: 160 }, 700, true);
    // Centred at 130 would start at -9: kept 20 pixels inside the column.
    expect(one).toEqual({ left: 20, top: 145, oneLine: true });
    const multi = tooltipPlacement({ left: 100, top: 200, bottom: 220 }, { left: 50, top: 260, right: 60 }, 700, false);
    expect(multi).toEqual({ left: 350 - 139, top: 235, oneLine: false });
  });

  it.each([
    [0, "ArrowUp", "field"],
    [3, "ArrowDown", 12],
    [12, "ArrowUp", 3],
    [0, "ArrowLeft", 0],
    [19, "ArrowRight", 19],
  ])("moveFocus(%i, %s)", (from, key, to) => {
    expect(moveFocus(from, key, 20)).toBe(to);
  });
});
