// @vitest-environment jsdom
// The binding's fast paths replace two of y-prosemirror's internal steps and
// its undo plugin's state (bindingFastPaths.ts) and read fields the library does
// not export a type for. The package is pinned to the exact version they were
// written against; this test fails when the library's own versions of those
// steps change shape, so an upgrade starts with a read of what changed.
import { createHash } from "node:crypto";
import { EditorState } from "prosemirror-state";
import { EditorView } from "prosemirror-view";
import { afterEach, describe, expect, it } from "vitest";
import { ySyncPlugin, ySyncPluginKey, yUndoPlugin } from "y-prosemirror";
import * as Y from "yjs";
import { docSchema } from "../../document";
import webPackage from "../../../package.json";
import { readFileSync } from "node:fs";
import { join } from "node:path";

// What bindingFastPaths.ts mirrors, as y-prosemirror 1.3.7 writes it.
const MIRRORED_VERSION = "1.3.7";
const FINGERPRINTS = {
  prosemirrorChanged: "58d4ff4d5f7dc4cd",
  beforeAllTransactions: "61cd9be0fce2d8b5",
  undoStateApply: "f2d29f799b4808e8",
};

const fingerprint = (f: unknown) => createHash("sha256").update(String(f).replace(/\s+/g, " ")).digest("hex").slice(0, 16);

const views: EditorView[] = [];
afterEach(() => views.splice(0).forEach((v) => v.destroy()));

function libraryBinding() {
  const ydoc = new Y.Doc();
  const fragment = ydoc.getXmlFragment("prosemirror");
  const state = EditorState.create({ schema: docSchema, plugins: [ySyncPlugin(fragment), yUndoPlugin()] });
  const view = new EditorView(document.createElement("div"), { state });
  views.push(view);
  return { binding: ySyncPluginKey.getState(view.state).binding as Record<string, unknown>, ydoc, fragment };
}

describe("y-prosemirror internals the fast paths replace", () => {
  it("the package is pinned to the version they mirror", () => {
    // The tests run from web/ (jsdom gives modules no file address to resolve from).
    const installed = JSON.parse(readFileSync(join(process.cwd(), "node_modules/y-prosemirror/package.json"), "utf8")).version;
    expect(webPackage.dependencies["y-prosemirror"]).toBe(MIRRORED_VERSION);
    expect(installed).toBe(MIRRORED_VERSION);
  });

  it("the binding still has the fields and steps they read and replace", () => {
    const { binding, ydoc, fragment } = libraryBinding();
    expect(binding.type).toBe(fragment);
    expect(binding.doc).toBe(ydoc);
    expect(binding.mapping).toBeInstanceOf(Map);
    expect(typeof binding.mux).toBe("function");
    expect(binding.prosemirrorView).not.toBeNull();
    expect(binding).toHaveProperty("beforeTransactionSelection");
    expect(typeof binding._prosemirrorChanged).toBe("function");
    expect(typeof binding.beforeAllTransactions).toBe("function");
  });

  it("the library's own steps are the ones they were written against", () => {
    const { binding } = libraryBinding();
    const undoApply = yUndoPlugin().spec.state!.apply;
    const found = {
      prosemirrorChanged: fingerprint(binding._prosemirrorChanged),
      beforeAllTransactions: fingerprint(binding.beforeAllTransactions),
      undoStateApply: fingerprint(undoApply),
    };
    // A changed fingerprint means y-prosemirror rewrote a step that
    // bindingFastPaths.ts replaces: compare the two, then record the new value.
    expect(found, "y-prosemirror changed a step bindingFastPaths.ts replaces").toEqual(FINGERPRINTS);
  });
});
