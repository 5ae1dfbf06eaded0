// @vitest-environment jsdom
import { afterEach, describe, expect, it } from "vitest";
import { code, doc, makeEditor, outline, p, placeCursor, title, type, type TestEditor } from "./testing/harness";

let ed: TestEditor | null = null;
afterEach(() => {
  ed?.destroy();
  ed = null;
});

function typed(block: ReturnType<typeof p>, text: string): string {
  ed = makeEditor(doc(title("T"), block));
  placeCursor(ed.view);
  type(ed.view, text);
  return outline(ed.view.state.doc).replace(/^title\(T\) /, "");
}

describe("typing shortcuts", () => {
  it.each([
    ["heading at block start", p("|"), "## Plan", "heading2(Plan)"],
    ["no heading mid-text", p("a |"), "## x", "paragraph(a ## x)"],
    ["level 3 heading", p("|"), "### x", "heading3(x)"],
    ["four hashes stay text", p("|"), "#### x", "paragraph(#### x)"],
    ["bullet list", p("|"), "- item", "bulletList[listItem[paragraph(item)]]"],
    ["numbered list from its number", p("|"), "3. x", "orderedList[listItem[paragraph(x)]]"],
    ["checkbox list", p("|"), "[] todo", "bulletList[listItem[checkbox paragraph(todo)]]"],
    ["blockquote", p("|"), "> q", "blockquote[paragraph(q)]"],
    ["code block", p("|"), "```", "codeBlock()"],
    ["prompt", p("|"), "<task>", "prompt[paragraph()]"],
    ["horizontal rule in empty paragraph", p("|"), "---", "horizontalRule paragraph()"],
    ["strong", p("|"), "a **word** b", "paragraph(a word b)"],
    ["arrows", p("|"), "a -> b <- c => d", "paragraph(a → b ← c ⇒ d)"],
    ["long arrows reachable", p("|"), "<-> <=> --> <-- ==> <==", "paragraph(↔ ⇔ ⟶ ⟵ ⇒ ⇐)"],
    ["relations", p("|"), "!= >= ~= +-", "paragraph(≠ ≥ ≈ ±)"],
    ["fractions need a boundary", p("|"), "1/2 and 11/2", "paragraph(½ and 11/2)"],
    ["symbols", p("|"), "(c) (tm)", "paragraph(© ™)"],
    ["dash and ellipsis", p("|"), "a -- b...", "paragraph(a —b…)"],
    ["dash consumes its space", p("|"), "x -- ", "paragraph(x —)"],
    ["curly quotes", p("|"), "\"hi\" 'yo'", "paragraph(“hi” ‘yo’)"],
    ["nothing inside a code block", code("|"), "**a** -> ## 1/2", "codeBlock(**a** -> ## 1/2)"],
    ["nothing after an open backtick", p("|"), "`a -> *b*", "paragraph(`a → *b*)"],
  ])("%s", (_name, block, input, expected) => {
    expect(typed(block, input)).toBe(expected);
  });

  it("marks the word and drops the delimiters", () => {
    typed(p("|"), "x **bold** and _it_ and `c` and ~~s~~ and ==h==");
    const para = ed!.view.state.doc.child(1);
    const marked: Record<string, string> = {};
    para.forEach((n) => {
      for (const m of n.marks) marked[m.type.name] = n.text!;
    });
    expect(para.textContent).toBe("x bold and it and c and s and h");
    expect(marked).toEqual({ strong: "bold", em: "it", inlineCode: "c", strike: "s", highlight: "h" });
  });

  it("applies no replacement inside inline code", () => {
    typed(p("|"), "`a`");
    type(ed!.view, "x->y");
    // The cursor sits after the code span; the mark is not inclusive, so new text is plain and converts.
    expect(ed!.view.state.doc.child(1).textContent).toBe("ax→y");
  });
});
