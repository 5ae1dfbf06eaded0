// @vitest-environment jsdom
import { cleanup, render, screen } from "@testing-library/react";
import { afterEach, describe, expect, it } from "vitest";
import { DocumentLoadError } from "./DocumentLoadError";
import { DocumentNotFound } from "./DocumentNotFound";
import { documentPageState } from "../documentPageState";

const record = { isLoading: false, isNotFound: false, error: null as string | null, hasDocument: true };
const manager = { isLoading: false, is400Error: false, error: null as Error | null };

afterEach(cleanup);

describe("documentPageState", () => {
  it.each([
    ["record not found", { ...record, isNotFound: true, error: "Document not found", hasDocument: false }, manager, { kind: "not-found" }],
    ["manager 4xx", record, { ...manager, is400Error: true }, { kind: "not-found" }],
    ["manager error naming 404", record, { ...manager, error: new Error("HTTP 404 from service") }, { kind: "not-found" }],
    ["not found wins over loading", { ...record, isNotFound: true, isLoading: true }, { ...manager, isLoading: true }, { kind: "not-found" }],
    ["other manager error", record, { ...manager, error: new Error("socket refused") }, { kind: "error", message: "socket refused" }],
    ["record failed", { ...record, error: "Failed to load document", hasDocument: false }, manager, { kind: "error", message: "Failed to load document" }],
    ["record loading", { ...record, isLoading: true, hasDocument: false }, manager, { kind: "loading" }],
    ["manager loading", record, { ...manager, isLoading: true }, { kind: "loading" }],
    ["ready", record, manager, { kind: "ready" }],
  ])("%s", (_n, r, m, expected) => {
    expect(documentPageState({ record: r, manager: m })).toEqual(expected);
  });

  it("the pages carry their exact texts", () => {
    render(<DocumentNotFound />);
    for (const text of ["404", "Document not found", "The document you're looking for doesn't exist or you don't have access to it.", "Go back to dashboard"]) {
      expect(screen.getByText(text)).toBeTruthy();
    }
    cleanup();
    render(<DocumentLoadError message="boom" />);
    for (const text of ["Unexpected Error", "Error Message", "boom", "Go back to dashboard"]) expect(screen.getByText(text)).toBeTruthy();
  });
});
