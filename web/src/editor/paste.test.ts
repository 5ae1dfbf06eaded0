// @vitest-environment jsdom
import { Slice } from "prosemirror-model";
import { TextSelection } from "prosemirror-state";
import { afterEach, describe, expect, it, vi } from "vitest";
import { docSchema } from "../document";
import { isOpenableLink, linkPlugin, LINK_REFUSED } from "./plugins/links";
import { pastedLink } from "./plugins/paste";
import { doc, h, li, makeEditor, outline, p, placeCursor, title, ul, type TestEditor } from "./testing/harness";

let ed: TestEditor | null = null;
afterEach(() => {
  ed?.destroy();
  ed = null;
});

function clipboard(data: Record<string, string>) {
  return { getData: (t: string) => data[t] ?? "", types: Object.keys(data), files: [] } as unknown as DataTransfer;
}

function paste(view: TestEditor["view"], data: Record<string, string>): void {
  const event = new Event("paste", { bubbles: true, cancelable: true }) as ClipboardEvent;
  Object.defineProperty(event, "clipboardData", { value: clipboard(data) });
  view.dom.dispatchEvent(event);
}

describe("paste", () => {
  it.each([
    ["https://example.com/a?b=1", "https://example.com/a?b=1"],
    ["  mailto:someone@example.com ", "mailto:someone@example.com"],
    ["example.com", null],
    ["javascript:alert(1)", null],
    ["https://a.com and more", null],
    ["ftp://files.example.com", null],
  ])("pastedLink(%j)", (text, expected) => {
    expect(pastedLink(text)).toBe(expected);
  });

  it("links selected text to a pasted address and inserts a bare address as a link", () => {
    ed = makeEditor(doc(title("T"), p("see |docs")));
    placeCursor(ed.view);
    const { view } = ed;
    const from = view.state.selection.from;
    view.dispatch(view.state.tr.setSelection(TextSelection.create(view.state.doc, from, from + 4)));
    paste(view, { "text/plain": "https://example.com" });
    const linked = view.state.doc.child(1).child(1);
    expect(linked.text).toBe("docs");
    expect(linked.marks[0].attrs.href).toBe("https://example.com");

    view.dispatch(view.state.tr.setSelection(TextSelection.create(view.state.doc, from - 4)));
    paste(view, { "text/plain": "example.com" });
    expect(view.state.doc.child(1).textContent).toBe("example.comsee docs");
  });

  it("keeps hostile HTML inert and parses it through the schema only", async () => {
    ed = makeEditor(doc(title("T"), p("|")));
    placeCursor(ed.view);
    const hit = vi.fn();
    (window as unknown as Record<string, unknown>).__pwned = hit;
    paste(ed.view, {
      "text/html": '<p onclick="__pwned()">hi<img src="x" onerror="__pwned()"><script>__pwned()</script><a href="javascript:__pwned()">x</a></p>',
      "text/plain": "hi",
    });
    await new Promise((r) => setTimeout(r, 20));
    expect(hit).not.toHaveBeenCalled();
    expect(ed.view.dom.innerHTML).not.toMatch(/onerror|onclick|<script/i);
    const img = ed.view.dom.querySelector("img")!;
    expect(img.getAttribute("src")).toBe("x");
    expect(img.getAttributeNames().filter((n) => n.startsWith("on"))).toEqual([]);
    expect(ed.view.dom.querySelector("a")).toBeNull();
  });

  it("converts rich HTML from other editors, dropping styles", () => {
    ed = makeEditor(doc(title("T"), p("|")));
    placeCursor(ed.view);
    paste(ed.view, {
      "text/html": '<meta charset="utf-8"><ul><li><input type="checkbox" checked> done</li></ul><br class="Apple-interchange-newline">',
    });
    expect(outline(ed.view.state.doc)).toContain("bulletList[listItem[checkbox paragraph( done)]]");
  });

  it("gives pasted headings fresh ids when theirs are taken and drops foreign comment marks", () => {
    ed = makeEditor(doc(title("T"), h(1, "Taken", "same-id"), p("|")));
    placeCursor(ed.view);
    const { view } = ed;
    const comment = docSchema.marks.comment.create({ commentId: "elsewhere" });
    const slice = new Slice(docSchema.nodes.doc.create(null, [title(""), h(1, "Copy", "same-id"), p(docSchema.text("c", [comment]))]).content.cut(2), 0, 0);
    const transformed = view.someProp("transformPasted", (f) => f(slice, view, false))!;
    const ids: string[] = [];
    let commentMarks = 0;
    transformed.content.descendants((n) => {
      if (n.type.name === "heading") ids.push(n.attrs.publicId);
      if (n.isText) commentMarks += n.marks.filter((m) => m.type.name === "comment").length;
    });
    expect(ids).toHaveLength(1);
    expect(ids[0]).not.toBe("same-id");
    expect(commentMarks).toBe(0);
  });
});

describe("copy", () => {
  it("keeps the checkbox of an item copied from the start of its text", () => {
    ed = makeEditor(doc(title("T"), ul(li(docSchema.nodes.checkbox.create({ checked: true }), p("|task")))));
    placeCursor(ed.view);
    const { view } = ed;
    const from = view.state.selection.from;
    view.dispatch(view.state.tr.setSelection(TextSelection.create(view.state.doc, from, from + 4)));
    const slice = view.someProp("transformCopied", (f) => f(view.state.selection.content(), view))!;
    const names: string[] = [];
    slice.content.descendants((n) => void names.push(n.type.name));
    expect(names).toContain("checkbox");
    expect(slice.content.textBetween(0, slice.content.size)).toBe("task");
  });
});

describe("links", () => {
  it.each([
    ["https://example.com", true],
    ["http://example.com", true],
    ["mailto:a@b.c", true],
    ["javascript:alert(1)", false],
    ["file:///etc/passwd", false],
    ["tel:123", false],
    ["not a url", false],
  ])("isOpenableLink(%j) is %s", (href, expected) => {
    expect(isOpenableLink(href)).toBe(expected);
  });

  it("opens allowed links through the opener and refuses others visibly", () => {
    ed = makeEditor(doc(title("T"), p("x")));
    const open = vi.fn();
    const notify = vi.fn();
    const plugin = linkPlugin(open, notify);
    const link = (href: string) => docSchema.text("link", [docSchema.marks.link.create({ href })]);
    const { view } = ed;
    for (const href of ["https://ok.example", "javascript:alert(1)"]) {
      view.dispatch(view.state.tr.replaceWith(2, view.state.doc.child(1).nodeSize, link(href)));
      const event = new MouseEvent("click", { cancelable: true });
      expect(plugin.props.handleClick!.call(plugin, view, 4, event)).toBe(true);
      expect(event.defaultPrevented).toBe(true);
    }
    expect(open).toHaveBeenCalledExactlyOnceWith("https://ok.example");
    expect(notify).toHaveBeenCalledExactlyOnceWith(LINK_REFUSED);
  });
});
