import { useEffect, useMemo, useState } from "react";
import "./search.css";
import { cloudSearch } from "../../service/cloudSearchHits";
import { createCloudSearchClient, headerSearchFilter } from "../../service/cloudSearch";
import { documentPath } from "../../tabs/model/tabRules";
import { CloseIcon, SearchIcon } from "../../ui/icons";
import { groupResults } from "../model/resultGroups";
import { SearchResultGroup } from "./SearchResultGroup";
import { useDebouncedSearch } from "./useDebouncedSearch";

/** The header's search box over the cloud search: the open document's own hits left out. */
export function CloudSearchPopup({ openDocumentId }: { openDocumentId: string }) {
  const [query, setQuery] = useState("");
  const searchFn = useMemo(() => {
    try {
      return cloudSearch(createCloudSearchClient(), headerSearchFilter(openDocumentId));
    } catch (error) {
      console.error("[SearchPopup] no search client", error);
      return null;
    }
  }, [openDocumentId]);
  useEffect(() => setQuery(""), [openDocumentId]);
  const found = useDebouncedSearch(query, searchFn, 150);
  if (!searchFn) return null;
  const groups = found.failed ? [] : groupResults(found.results, openDocumentId);
  const loading = query.trim() !== "" && found.answered !== query;
  return (
    <div className="local-search">
      <form role="search" onSubmit={(e) => e.preventDefault()} className="search-box">
        <SearchIcon />
        <input
          type="search"
          className="local-search-input"
          placeholder="Search documents..."
          aria-label="Search documents"
          value={query}
          onChange={(e) => setQuery(e.target.value)}
        />
        {query !== "" && (
          <button type="reset" className="icon-button" aria-label="Clear search" onClick={() => setQuery("")}>
            <CloseIcon size={14} />
          </button>
        )}
      </form>
      {query.trim() !== "" && (
        <div className="local-search-panel" role="region" aria-label="Search results">
          {found.failed ? (
            <div className="local-search-status" role="status">
              Error loading results
            </div>
          ) : loading && groups.length === 0 ? (
            <div className="local-search-status" role="status">
              Searching...
            </div>
          ) : groups.length === 0 ? (
            <div className="local-search-status" role="status">
              No results found.
            </div>
          ) : (
            groups.map((g) => <SearchResultGroup key={g.publicID} group={g} to={documentPath(g.publicID)} onOpen={() => setQuery("")} />)
          )}
        </div>
      )}
    </div>
  );
}
