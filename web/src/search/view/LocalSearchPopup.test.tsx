// @vitest-environment jsdom
import { act, cleanup, fireEvent, render, screen } from "@testing-library/react";
import { MemoryRouter } from "react-router";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { LocalSearchPopup } from "./LocalSearchPopup";
import { ellipses } from "../model/resultGroups";
import type { SearchResult } from "../model/searchQuery";

function hit(pos: number, documentId: string, contentType: "title" | "content", content: string, value?: string): SearchResult {
  return {
    documentId,
    documents: { publicID: documentId, title: documentId === "u" ? "" : `Doc ${documentId}`, emojiIcon: "🍋", updatedAt: "2024" },
    contentType,
    content,
    __position: pos,
    _highlightResult: { content: { matchedWords: [], value: value ?? "" } },
  };
}

beforeEach(() => vi.useFakeTimers());
afterEach(() => {
  cleanup();
  vi.useRealTimers();
});

async function type(text: string) {
  fireEvent.change(screen.getByPlaceholderText("Search documents..."), { target: { value: text } });
}

describe("LocalSearchPopup", () => {
  it("debounces, groups by document, drops the open document and limits content hits", async () => {
    const hits = [
      hit(0, "b", "content", "b one", "<mark>b</mark> one"),
      hit(1, "open", "content", "self"),
      hit(2, "a", "title", "Doc a", "<mark>Doc</mark> a"),
      hit(3, "b", "content", "b two"),
      hit(4, "b", "content", "b three"),
      hit(5, "b", "content", "b four"),
      hit(6, "u", "content", "x <tag> y", "x &lt;<mark>tag</mark>&gt; y"),
    ];
    const search = vi.fn(async () => hits);
    render(
      <MemoryRouter>
        <LocalSearchPopup currentDocumentId="open" search={search} />
      </MemoryRouter>,
    );
    await type("b");
    await type("bo");
    expect(screen.getByText("Searching...")).toBeTruthy();
    await act(async () => vi.advanceTimersByTime(199));
    expect(search).not.toHaveBeenCalled();
    await act(async () => vi.advanceTimersByTime(1));
    expect(search).toHaveBeenCalledTimes(1);
    expect(search).toHaveBeenCalledWith("bo");

    const links = screen.getAllByRole("link");
    expect(links.map((l) => [l.getAttribute("aria-label"), l.getAttribute("href")])).toEqual([
      ["Open document: Doc b", "/doc/b"],
      ["Open document: Doc a", "/doc/a"],
      ["Open document: Untitled", "/doc/u"],
    ]);
    expect(screen.queryByText("self")).toBeNull();
    expect(screen.queryByText("b four")).toBeNull();
    expect(screen.getByText("tag").tagName).toBe("MARK");
    expect(screen.getByText("tag").parentElement!.textContent).toBe("x <tag> y");
  });

  it("shows no results, and clearing empties and focuses the input", async () => {
    render(
      <MemoryRouter>
        <LocalSearchPopup currentDocumentId="open" search={async () => []} />
      </MemoryRouter>,
    );
    await type("zzz");
    await act(async () => vi.advanceTimersByTime(200));
    expect(screen.getByText("No results found.")).toBeTruthy();
    fireEvent.click(screen.getByLabelText("Clear search"));
    const input = screen.getByPlaceholderText("Search documents...") as HTMLInputElement;
    expect(input.value).toBe("");
    expect(document.activeElement).toBe(input);
    expect(screen.queryByText("No results found.")).toBeNull();
  });
});

describe("snippet ellipses", () => {
  it.each([
    ["whole chunk", "one two", "one two", false, false],
    ["beginning", "one", "one two three", false, true],
    ["end", "three", "one two three", true, false],
    ["middle", "two", "one two three", true, true],
  ])("%s", (_n, snippet, content, before, after) => {
    expect(ellipses(snippet, content)).toEqual({ before, after });
  });
});
