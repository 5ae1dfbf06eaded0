import "./documents.css";
import { useMemo, useState } from "react";
import { cloudSearch } from "../../service/cloudSearchHits";
import { localSearch } from "../../search/model/localSearch";
import { groupResults } from "../../search/model/resultGroups";
import type { SearchResult } from "../../search/model/searchQuery";
import { useDebouncedSearch } from "../../search/view/useDebouncedSearch";
import { createCloudSearchClient, DASHBOARD_FILTER } from "../../service/cloudSearch";
import type { DocumentRecord } from "../../service/documentRecord";
import type { Space } from "../../storage/currentSpace";
import { CloseIcon, SearchIcon } from "../../ui/icons";
import { VirtualList } from "../../ui/VirtualList";
import { DocumentListEntry, type ListEntry, type RenderHit } from "./DocumentListEntry";
import { NewButton } from "./NewButton";

export const LIST_SEARCH_DEBOUNCE_MS = 200;
const LIST_ROW_HEIGHT = 60;

type Search = (query: string) => Promise<SearchResult[]>;

function toEntry(d: DocumentRecord): ListEntry {
  return { publicID: d.publicID, title: d.title, emojiIcon: d.emojiIcon, updatedAt: d.updatedAt };
}

export function DocumentList({
  documents,
  isLoading,
  error,
  space,
  renderHit,
  search,
}: {
  documents: DocumentRecord[];
  isLoading: boolean;
  error?: string | null;
  space: Space;
  renderHit: RenderHit;
  /** For tests; by default the local index or the cloud search of the space. */
  search?: Search;
}) {
  const [query, setQuery] = useState("");
  const [mode, setMode] = useState<"keyword" | "fuzzy">("keyword");
  const searchFn = useMemo<Search | null>(() => {
    if (search) return search;
    if (space === "local") return (q) => localSearch.search(q);
    try {
      return cloudSearch(createCloudSearchClient({ fuzzy: mode === "fuzzy" }), DASHBOARD_FILTER);
    } catch (error) {
      // A build without the service's address has no cloud search: the list still shows.
      console.error("[DocumentList] no cloud search client", error);
      return null;
    }
  }, [search, space, mode]);
  const effectiveQuery = space === "cloud" && query.trim() === "*" ? "" : query;
  const found = useDebouncedSearch(effectiveQuery, searchFn, LIST_SEARCH_DEBOUNCE_MS);
  const entries = useMemo(() => documents.map(toEntry), [documents]);

  if (isLoading) return null;

  const showResults = effectiveQuery.trim() !== "" && found.answered !== null && !found.failed;
  const groups = showResults ? groupResults(found.results, undefined, Infinity) : [];
  const updatedAt = new Map(documents.map((d) => [d.publicID, d.updatedAt]));

  return (
    <section className="doc-list">
      <div className="doc-list-toolbar">
        {space === "cloud" && (
          <select
            className="search-mode"
            aria-label={mode === "keyword" ? "Keyword search mode" : "Fuzzy search mode"}
            value={mode}
            onChange={(e) => setMode(e.target.value as "keyword" | "fuzzy")}
          >
            <option value="keyword">Keyword Search</option>
            <option value="fuzzy">Fuzzy Search</option>
          </select>
        )}
        <div className="search-box">
          <SearchIcon />
          <input type="search" placeholder="Search" value={query} onChange={(e) => setQuery(e.target.value)} aria-label="Search documents" />
          {query !== "" && (
            <button type="button" className="icon-button" aria-label="Clear search" onClick={() => setQuery("")}>
              <CloseIcon size={14} />
            </button>
          )}
        </div>
        <NewButton />
      </div>
      {error && (
        <p className="doc-list-error" role="alert">
          {error}
        </p>
      )}
      {/* A failed or stalled search says so and falls back to the whole list. */}
      {effectiveQuery.trim() !== "" && (found.failed || !searchFn) && (
        <p className="doc-list-error" role="status">
          Error loading results
        </p>
      )}
      {showResults ? (
        groups.length === 0 ? (
          <p className="doc-list-empty">No results found.</p>
        ) : (
          <ul className="doc-list-results" aria-label="Search results">
            {groups.map((g) => (
              <li key={g.publicID}>
                <DocumentListEntry
                  renderHit={renderHit}
                  entry={{ ...g, updatedAt: updatedAt.get(g.publicID) ?? g.titleHit?.documents.updatedAt ?? g.contentHits[0]?.documents.updatedAt ?? "" }}
                />
              </li>
            ))}
          </ul>
        )
      ) : entries.length === 0 ? (
        !error && <p className="doc-list-empty">No documents found. Create a new document to get started.</p>
      ) : (
        <VirtualList
          items={entries}
          rowHeight={LIST_ROW_HEIGHT}
          label="Your documents"
          keyOf={(e) => e.publicID}
          render={(e) => <DocumentListEntry entry={e} renderHit={renderHit} />}
          className="doc-list-rows"
        />
      )}
    </section>
  );
}
