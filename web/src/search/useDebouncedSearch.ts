import { useEffect, useRef, useState } from "react";
import type { SearchResult } from "./search-query";

export interface SearchState {
  results: SearchResult[];
  /** The query the shown results answer; null before any answer. */
  answered: string | null;
  failed: boolean;
}

const EMPTY: SearchState = { results: [], answered: null, failed: false };

/** Searches `delay` ms after the last change of the query; an older answer never replaces a newer one. */
export function useDebouncedSearch(query: string, search: ((q: string) => Promise<SearchResult[]>) | null, delay: number): SearchState {
  const [state, setState] = useState<SearchState>(EMPTY);
  const ticket = useRef(0);
  useEffect(() => {
    const mine = ++ticket.current;
    if (query.trim() === "" || !search) {
      setState(EMPTY);
      return;
    }
    const timer = setTimeout(() => {
      search(query).then(
        (results) => {
          if (mine === ticket.current) setState({ results, answered: query, failed: false });
        },
        (error) => {
          console.error("[search] query failed", error);
          if (mine === ticket.current) setState({ results: [], answered: query, failed: true });
        },
      );
    }, delay);
    return () => clearTimeout(timer);
  }, [query, search, delay]);
  return state;
}
