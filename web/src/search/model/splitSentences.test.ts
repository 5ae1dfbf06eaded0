import { describe, expect, it } from "vitest";
import { ABBREVIATIONS, ABBREVIATION_GROUPS } from "./abbreviations";
import { splitSentences } from "./splitSentences";

describe("splitSentences", () => {
  const cases: [string, string, string[]][] = [
    ["empty", "", []],
    ["white space only", " \n\t ", []],
    ["one sentence without mark", "Hello world", ["Hello world"]],
    ["honorific", "Dr. Smith arrived. He sat.", ["Dr. Smith arrived.", "He sat."]],
    ["unit", "It cost 5 lb. of flour.", ["It cost 5 lb. of flour."]],
    ["month", "We met on Jan. 5 in town. Then left.", ["We met on Jan. 5 in town.", "Then left."]],
    ["abbreviation in parentheses", "Use tools (e.g. hammers) well. Done.", ["Use tools (e.g. hammers) well.", "Done."]],
    ["initials", "J. R. R. Tolkien wrote it. Yes!", ["J. R. R. Tolkien wrote it.", "Yes!"]],
    ["initial after a word", "See plan B. It works.", ["See plan B. It works."]],
    ["ellipsis keeps going", "Wait... what? Okay.", ["Wait... what?", "Okay."]],
    ["unicode ellipsis", "Well\u2026 fine. Next.", ["Well\u2026 fine.", "Next."]],
    ["runs of marks", "Really?! Yes.", ["Really?!", "Yes."]],
    ["interrobang and ideographic stop", "What\u203D Fine\u3002 Done.", ["What\u203D", "Fine\u3002", "Done."]],
    ["line breaks split", "Line one\nLine two\r\n\r\nLine three", ["Line one", "Line two", "Line three"]],
    ["mark only piece joins the one before", "Go ! Now.", ["Go !", "Now."]],
    ["piece without letters joins", "First. 123. Third.", ["First.", "123. Third."]],
    ["symbols only piece joins the previous", "Done. --- . Next.", ["Done. --- .", "Next."]],
    ["no-break space", "Hello\u00A0there. Bye.", ["Hello there.", "Bye."]],
    ["quoted clause closes in next piece", 'He said "Stop. Now." and left. Then more.', ['He said "Stop. Now." and left.', "Then more."]],
    ["curly quotes over three pieces", "She wrote \u201COne. Two. Three.\u201D Then slept.", ["She wrote \u201COne. Two. Three.\u201D Then slept."]],
    ["parenthesis closes in the next piece", "It grew (see the chart. It is big) fast. End.", ["It grew (see the chart. It is big) fast.", "End."]],
    ["lone period text", ".", ["."]],
  ];
  it.each(cases)("%s", (_name, input, expected) => {
    expect(splitSentences(input)).toEqual(expected);
  });

  it("does not join a quote whose closing is 280 characters away", () => {
    const long = "x".repeat(300);
    const text = `He said "Stop. ${long}." Then more.`;
    const out = splitSentences(text);
    expect(out[0]).toBe('He said "Stop.');
  });

  it("does not join a parenthesis over a long piece", () => {
    const long = "y".repeat(260);
    expect(splitSentences(`Note (one. ${long}) end. Done.`)[0]).toBe("Note (one.");
  });
});

describe("abbreviation list", () => {
  it("has 205 distinct entries in seven groups, all lower case", () => {
    expect(Object.keys(ABBREVIATION_GROUPS)).toEqual(["general", "units", "nouns", "honorifics", "months", "organisations", "places"]);
    expect(ABBREVIATIONS.size).toBe(205);
    for (const a of ABBREVIATIONS) expect(a).toMatch(/^[a-z]+$/);
    for (const needed of ["approx", "etc", "lb", "mph", "ie", "mrs", "sept", "ltd", "blvd", "calif"]) {
      expect(ABBREVIATIONS.has(needed)).toBe(true);
    }
  });
});
