// @vitest-environment jsdom
import { cleanup, render, screen } from "@testing-library/react";
import { afterEach, expect, it, vi } from "vitest";
import * as Y from "yjs";
import { writeDocToYDoc } from "../../document";
import { EditorSurface } from "./EditorSurface";
import { doc, p, patchLayout, title } from "../testing/harness";

vi.mock("../../document", async (original) => ({
  ...(await original<typeof import("../../document")>()),
  validateDoc: () => ({ message: "List must not have a subsequent list of same type (<ul>) at position 9" }),
}));

afterEach(cleanup);

it("opens a document that fails validation read-only, with the error shown", () => {
  patchLayout();
  vi.spyOn(console, "error").mockImplementation(() => {});
  const ydoc = new Y.Doc();
  writeDocToYDoc(doc(title("T"), p("x")), ydoc);
  render(<EditorSurface documentId="bad" ydoc={ydoc} canEdit mayPopulate={false} />);
  expect(screen.getByRole("alert").textContent).toContain("List must not have a subsequent list");
  expect(document.querySelector(".tessel-editor")?.getAttribute("contenteditable")).toBe("false");
  expect(document.querySelector(".tessel-editor h1")?.textContent).toBe("T");
});
