import { useEffect, useRef, useState } from "react";
import "./search.css";
import { localSearch } from "../model/localSearch";
import { groupResults } from "../model/resultGroups";
import type { SearchResult } from "../model/searchQuery";
import { SearchResultGroup } from "./SearchResultGroup";

const SEARCH_DEBOUNCE_MS = 200;

interface Props {
  /** The open document; its own hits are not shown. */
  currentDocumentId: string;
  search?: (query: string) => Promise<SearchResult[]>;
}

export function LocalSearchPopup({ currentDocumentId, search = localSearch.search }: Props) {
  const [query, setQuery] = useState("");
  const [results, setResults] = useState<SearchResult[]>([]);
  const [answered, setAnswered] = useState<string | null>(null);
  const input = useRef<HTMLInputElement>(null);
  const latest = useRef(0);

  useEffect(() => {
    const q = query;
    const ticket = ++latest.current;
    if (q.trim() === "") {
      setResults([]);
      setAnswered(null);
      return;
    }
    const timer = setTimeout(() => {
      search(q)
        .catch((err) => {
          console.error("[LocalSearchPopup] search failed", err);
          return [] as SearchResult[];
        })
        .then((hits) => {
          if (ticket !== latest.current) return;
          setResults(hits.filter((h) => h.documentId !== currentDocumentId));
          setAnswered(q);
        });
    }, SEARCH_DEBOUNCE_MS);
    return () => clearTimeout(timer);
  }, [query, search, currentDocumentId]);

  const active = query.trim() !== "";
  const searching = active && answered !== query;
  const groups = groupResults(results, currentDocumentId);

  return (
    <div className="local-search">
      <input
        ref={input}
        type="search"
        className="local-search-input"
        placeholder="Search documents..."
        aria-label="Search documents"
        value={query}
        onChange={(e) => setQuery(e.target.value)}
      />
      {query !== "" && (
        <button
          type="button"
          className="local-search-clear"
          aria-label="Clear search"
          onClick={() => {
            setQuery("");
            setResults([]);
            setAnswered(null);
            input.current?.focus();
          }}
        >
          ×
        </button>
      )}
      {active && (
        <div className="local-search-panel" role="region" aria-label="Search results">
          {searching && (
            <div className="local-search-status" role="status">
              Searching...
            </div>
          )}
          {!searching && groups.length === 0 && (
            <div className="local-search-status" role="status">
              No results found.
            </div>
          )}
          <div className={searching ? "local-search-results dimmed" : "local-search-results"}>
            {groups.map((g) => (
              <SearchResultGroup key={g.publicID} group={g} to={`/doc/${g.publicID}`} />
            ))}
          </div>
        </div>
      )}
    </div>
  );
}
