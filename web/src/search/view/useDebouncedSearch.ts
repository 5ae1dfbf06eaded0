import { useEffect, useRef, useState } from "react";
import type { SearchResult } from "../model/searchQuery";

interface SearchState {
  results: SearchResult[];
  /** The query the shown results answer; null before any answer. */
  answered: string | null;
  /** The search failed, or gave no answer within the stall limit. */
  failed: boolean;
}

const EMPTY: SearchState = { results: [], answered: null, failed: false };

/**
 * A search that has not answered after this long counts as failed, whatever the
 * transport below does with its own time-out (a stalled socket, a worker that died).
 */
export const SEARCH_STALL_MS = 10_000;

/** Searches `delay` ms after the last change of the query; an older answer never replaces a newer one. */
export function useDebouncedSearch(
  query: string,
  search: ((q: string) => Promise<SearchResult[]>) | null,
  delay: number,
  stallMs: number = SEARCH_STALL_MS,
): SearchState {
  const [state, setState] = useState<SearchState>(EMPTY);
  const ticket = useRef(0);
  useEffect(() => {
    const mine = ++ticket.current;
    if (query.trim() === "" || !search) {
      setState(EMPTY);
      return;
    }
    let stall: ReturnType<typeof setTimeout> | null = null;
    const settle = (next: SearchState) => {
      if (stall) clearTimeout(stall);
      stall = null;
      // A late answer to the current query still replaces the stall's failure.
      if (mine === ticket.current) setState(next);
    };
    const timer = setTimeout(() => {
      stall = setTimeout(() => {
        stall = null;
        console.error("[search] no answer in time", { query });
        if (mine === ticket.current) setState({ results: [], answered: query, failed: true });
      }, stallMs);
      search(query).then(
        (results) => settle({ results, answered: query, failed: false }),
        (error) => {
          console.error("[search] query failed", error);
          settle({ results: [], answered: query, failed: true });
        },
      );
    }, delay);
    return () => {
      clearTimeout(timer);
      if (stall) clearTimeout(stall);
    };
  }, [query, search, delay, stallMs]);
  return state;
}
