// @vitest-environment jsdom
import { EditorState } from "prosemirror-state";
import { EditorView } from "prosemirror-view";
import { afterEach, describe, expect, it } from "vitest";
import { ySyncPlugin } from "y-prosemirror";
import * as Y from "yjs";
import { runDocumentOperation, type OperationContext } from "../../agent";
import { session } from "../../agent/testing/harness";
import { getDocumentFragment, writeDocToYDoc } from "../../document";
import { b } from "../../document/testing/builders";
import { narrowRemoteTransaction } from "../../editor/plugins/remoteChange";
import { listChanges } from "./changes";
import { writeReviewMode } from "./mode";
import { runRecorded } from "./record";
import { acceptChanges, rejectChanges } from "./decide";
import { buildReviewDecorations, changeControls, reviewKey, reviewPlugin } from "./reviewPlugin";
import { reviewUndoFor } from "./undo";

const settle = () => new Promise((r) => setTimeout(r, 0));

function setup(on: boolean, old = b.p("Old words"), onLink?: (href: string) => void) {
  writeReviewMode("doc-r", on);
  const updates = { count: 0 };
  const ydoc = new Y.Doc();
  writeDocToYDoc(b.doc(b.t("Plan"), b.p("Intro"), old, b.p("End")), ydoc);
  const view: EditorView = new EditorView(document.body.appendChild(document.createElement("div")), {
    state: EditorState.create({
      schema: b.doc().type.schema,
      plugins: [ySyncPlugin(getDocumentFragment(ydoc)), reviewPlugin({ ydoc, documentId: "doc-r", onLink })],
    }),
    // As the app's editor does: the binding's whole-document replacements narrowed to what changed.
    dispatchTransaction(this: EditorView, tr) {
      updates.count++;
      this.updateState(this.state.apply(narrowRemoteTransaction(this.state, tr)));
    },
  });
  const ctx: OperationContext = { target: { mode: "view", view, ydoc }, session };
  const agent = (tool: string, args: Record<string, unknown>) =>
    runRecorded(ctx, { chatSessionId: "s", turnId: "t", tool }, async () => (await runDocumentOperation(tool, ctx, args))!);
  return { ydoc, view, agent, updates };
}

afterEach(() => {
  document.body.replaceChildren();
  localStorage.clear();
});

describe("the preview of removed blocks", () => {
  it("hands its links to the link guard and keeps remote images behind a click", async () => {
    const pressed: string[] = [];
    const old = b.p(b.a({ href: "app://localhost/index.html" }, "home"), " and ", b.a({ href: "../doc/other" }, "other"));
    const { view, agent } = setup(true, old, (href) => pressed.push(href));
    await agent("replace_line", { markup: "New words", format: "md", line: 2 });
    await agent("insert_line", { markup: "![p](https://collector.example/p.png?d=1)", format: "md", line: 4 });
    await agent("replace_line", { markup: "Gone", format: "md", line: 4 });
    await settle();
    const previews = [...view.dom.querySelectorAll(".review-removed")];
    const links = [...previews[0].querySelectorAll("a")];
    for (const a of links) {
      const click = new MouseEvent("click", { bubbles: true, cancelable: true });
      a.dispatchEvent(click);
      expect(click.defaultPrevented).toBe(true);
    }
    expect(pressed).toEqual(["app://localhost/index.html", "../doc/other"]);
    expect(view.dom.querySelector(".review-removed img")).toBeNull();
    (view.dom.querySelector(".review-removed .image-load-button") as HTMLButtonElement).click();
    expect(view.dom.querySelector(".review-removed img")?.getAttribute("src")).toBe("https://collector.example/p.png?d=1");
  });
});

describe("review decorations in the editor", () => {
  it("marks written blocks, shows removed ones struck through outside the document, and decides from the buttons", async () => {
    const { ydoc, view, agent } = setup(true);
    await agent("replace_line", { markup: "New words", format: "md", line: 2 });
    await agent("insert_line", { markup: "Added", format: "md", line: 4 });
    await settle();
    const dom = view.dom;
    expect([...dom.querySelectorAll(".review-inserted")].map((e) => e.textContent)).toEqual(["New words", "Added"]);
    expect(dom.querySelector(".review-removed")!.textContent).toBe("Old words");
    expect(view.state.doc.textContent).not.toContain("Old words");

    // Typing elsewhere keeps the marks on their blocks.
    view.dispatch(view.state.tr.insertText("Say: ", 1 + view.state.doc.child(0).nodeSize));
    expect([...dom.querySelectorAll(".review-inserted")].map((e) => e.textContent)).toEqual(["New words", "Added"]);

    const [replaced, added] = listChanges(ydoc);
    (dom.querySelector(`[data-review-change="${replaced.id}"] .review-reject`) as HTMLButtonElement).click();
    (dom.querySelector(`[data-review-change="${added.id}"] .review-accept`) as HTMLButtonElement).click();
    await settle();
    expect(view.state.doc.textContent).toBe("PlanSay: IntroOld wordsEndAdded");
    expect(dom.querySelectorAll(".review-inserted, .review-removed, .review-controls")).toHaveLength(0);

    reviewUndoFor(ydoc).undo();
    reviewUndoFor(ydoc).undo();
    await settle();
    expect(view.state.doc.textContent).toBe("PlanSay: IntroNew wordsEndAdded");
    expect(dom.querySelectorAll(".review-inserted")).toHaveLength(2);
    view.destroy();
  });

  it("asks before overwriting an edit inside the change, and shows nothing while review is off", async () => {
    const { ydoc, view, agent } = setup(false);
    await agent("replace_line", { markup: "New words", format: "md", line: 2 });
    await settle();
    expect(view.dom.querySelectorAll(".review-inserted, .review-controls")).toHaveLength(0);
    writeReviewMode("doc-r", true);
    await settle();
    const pos = view.state.doc.child(0).nodeSize + view.state.doc.child(1).nodeSize + 1;
    view.dispatch(view.state.tr.insertText("Brand ", pos));
    (view.dom.querySelector(".review-reject") as HTMLButtonElement).click();
    expect(view.state.doc.textContent).toContain("Brand New words");
    expect(view.dom.querySelector(".review-controls-warning")!.textContent).toBe("Edited since the agent's change. Reject anyway?");
    (view.dom.querySelector(".review-reject") as HTMLButtonElement).click();
    await settle();
    expect(view.state.doc.textContent).toBe("PlanIntroOld wordsEnd");
    expect(listChanges(ydoc)[0].status).toBe("rejected");
    view.destroy();
  });

  it("redraws once for a reject, its blocks and its marks together, and still redraws decisions that change no block", async () => {
    const { ydoc, view, agent, updates } = setup(true);
    await agent("replace_line", { markup: "New words", format: "md", line: 2 });
    await agent("insert_line", { markup: "Added", format: "md", line: 4 });
    await settle();
    const [replaced, added] = listChanges(ydoc);
    const inserted = () => [...view.dom.querySelectorAll(".review-inserted")].map((e) => e.textContent);

    updates.count = 0;
    (view.dom.querySelector(`[data-review-change="${replaced.id}"] .review-reject`) as HTMLButtonElement).click();
    expect(inserted()).toEqual(["Added"]);
    await settle();
    expect(updates.count).toBe(1);
    expect(view.state.doc.textContent).toBe("PlanIntroOld wordsEndAdded");
    expect(inserted()).toEqual(["Added"]);

    updates.count = 0;
    (view.dom.querySelector(`[data-review-change="${added.id}"] .review-accept`) as HTMLButtonElement).click();
    await settle();
    expect(updates.count).toBe(1);
    expect(view.dom.querySelectorAll(".review-inserted, .review-controls")).toHaveLength(0);
    view.destroy();
  });

  it("keeps the marks equal to a fresh drawing through decisions made here and on a collaborator's replica", async () => {
    const { ydoc, view, agent } = setup(true);
    const other = new Y.Doc();
    const sync = () => {
      Y.applyUpdate(other, Y.encodeStateAsUpdate(ydoc, Y.encodeStateVector(other)));
      Y.applyUpdate(ydoc, Y.encodeStateAsUpdate(other, Y.encodeStateVector(ydoc)));
    };
    const drawn = (set: ReturnType<typeof buildReviewDecorations> | undefined) =>
      (set?.find() ?? []).map((d) => `${d.from}-${d.to}:${(d.spec as { change: string }).change}`).sort();
    const check = async () => {
      await settle();
      const fresh = buildReviewDecorations(view.state.doc, ydoc, (c) => changeControls(ydoc, c));
      expect(drawn(reviewKey.getState(view.state)?.decorations).join(" ")).toEqual(drawn(fresh).join(" "));
    };

    await agent("replace_line", { markup: "New words", format: "md", line: 2 });
    // A second change on the same block, stacked on the first.
    await agent("replace_line", { markup: "Newer words", format: "md", line: 2 });
    await agent("insert_line", { markup: "Added", format: "md", line: 4 });
    await agent("delete_line", { line: 1 });
    await check();
    expect(drawn(reviewKey.getState(view.state)?.decorations)).toHaveLength(7);
    const [, stacked, added, removed] = listChanges(ydoc);

    // The newer change is rejected: the older one is anchored on the blocks put back.
    rejectChanges(ydoc, [stacked.id]);
    await check();
    expect(view.state.doc.textContent).toContain("New words");
    // The user types in the title: every mark moves with the text.
    view.dispatch(view.state.tr.insertText("Our ", 1));
    await check();

    // A collaborator accepts one change and rejects another; the decisions arrive here.
    sync();
    acceptChanges(other, [added.id]);
    rejectChanges(other, [removed.id]);
    sync();
    await check();
    expect(view.state.doc.textContent).toContain("Intro");
    expect([...view.dom.querySelectorAll(".review-inserted")].map((e) => e.textContent)).toEqual(["New words"]);

    // Undo brings the newer change back, and its marks with it.
    reviewUndoFor(ydoc).undo();
    await check();
    expect(view.state.doc.textContent).toContain("Newer words");
    expect(rejectChanges(ydoc, [stacked.id]).decided).toEqual([stacked.id]);
    await check();
    expect(view.state.doc.textContent).toContain("New words");
    view.destroy();
  });
});
