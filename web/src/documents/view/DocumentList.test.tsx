// @vitest-environment jsdom
import { act, cleanup, fireEvent, render, screen } from "@testing-library/react";
import { MemoryRouter } from "react-router";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import type { SearchResult } from "../../search/model/searchQuery";
import { SEARCH_STALL_MS } from "../../search/view/useDebouncedSearch";
import { DocumentList, LIST_SEARCH_DEBOUNCE_MS } from "./DocumentList";

function hit(rank: number, place: number, content: string): SearchResult {
  return {
    documentId: "d1",
    documents: { publicID: "d1", title: "Plan", emojiIcon: "", updatedAt: "2024-01-01T00:00:00Z" },
    contentType: "content",
    content,
    __position: rank,
    documentPosition: place,
    _highlightResult: { content: { matchedWords: [], value: content } },
  };
}

const docs = [{ publicID: "d1", title: "Plan", emojiIcon: "", updatedAt: "2024-01-01T00:00:00Z" }] as never;

function show(search: (q: string) => Promise<SearchResult[]>) {
  render(
    <MemoryRouter>
      <DocumentList documents={docs} isLoading={false} space="cloud" search={search} renderHit={(hit) => <mark>{hit.content}</mark>} />
    </MemoryRouter>,
  );
  fireEvent.change(screen.getByPlaceholderText("Search"), { target: { value: "budget" } });
}

beforeEach(() => vi.useFakeTimers());
afterEach(() => {
  cleanup();
  vi.useRealTimers();
});

describe("DocumentList search", () => {
  it("shows every content hit of a document in its place in the document, not by rank", async () => {
    // Ranked best first, but written in the document as fourth, first, third, second, fifth.
    show(async () => [hit(0, 3, "fourth"), hit(1, 0, "first"), hit(2, 2, "third"), hit(3, 1, "second"), hit(4, 4, "fifth")]);
    await act(async () => void (await vi.advanceTimersByTimeAsync(LIST_SEARCH_DEBOUNCE_MS + 1)));
    const shown = [...document.querySelectorAll(".doc-entry-hit")].map((e) => e.textContent);
    expect(shown).toEqual(["first", "second", "third", "fourth", "fifth"]);
  });

  it("gives up on a search that never answers, says so and shows the whole list", async () => {
    vi.spyOn(console, "error").mockImplementation(() => {});
    show(() => new Promise<SearchResult[]>(() => {}));
    await act(async () => void (await vi.advanceTimersByTimeAsync(LIST_SEARCH_DEBOUNCE_MS + SEARCH_STALL_MS - 100)));
    expect(screen.queryByText("Error loading results")).toBeNull();
    await act(async () => void (await vi.advanceTimersByTimeAsync(200)));
    expect(screen.getByText("Error loading results")).toBeTruthy();
    expect(screen.getByRole("link", { name: "Open document: Plan" })).toBeTruthy();
  });
});

describe("DocumentList in the cloud space without a service address", () => {
  it("shows the list and says the search cannot answer, instead of failing the page", async () => {
    vi.resetModules();
    vi.doMock("../../service/cloudSearch", async (importOriginal) => ({
      ...(await importOriginal<typeof import("../../service/cloudSearch")>()),
      createCloudSearchClient: () => {
        throw new Error("API_URL is not set in the environment");
      },
    }));
    vi.spyOn(console, "error").mockImplementation(() => {});
    const { DocumentList: List } = await import("./DocumentList");
    render(
      <MemoryRouter>
        <List documents={docs} isLoading={false} space="cloud" renderHit={(hit) => hit.content} />
      </MemoryRouter>,
    );
    expect(screen.getByRole("link", { name: "Open document: Plan" })).toBeTruthy();
    fireEvent.change(screen.getByPlaceholderText("Search"), { target: { value: "budget" } });
    expect(screen.getByText("Error loading results")).toBeTruthy();
    vi.doUnmock("../../service/cloudSearch");
  });
});
