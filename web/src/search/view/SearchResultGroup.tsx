import { Link } from "react-router";
import "./search.css";
import { HitSnippet } from "./HitSnippet";
import type { ResultGroup } from "../model/resultGroups";

/** One document's hits in a search panel: its title as a link, then its content hits. */
export function SearchResultGroup({ group, to, onOpen }: { group: ResultGroup; to: string; onOpen?: () => void }) {
  const label = group.title || "Untitled";
  return (
    <div className="local-search-group">
      <Link to={to} aria-label={`Open document: ${label}`} className="local-search-title" onClick={onOpen}>
        <span className="local-search-emoji">{group.emojiIcon}</span>
        {group.titleHit ? <HitSnippet hit={group.titleHit} /> : <span>{label}</span>}
      </Link>
      {group.contentHits.map((hit) => (
        <div key={hit.__position} className="local-search-hit">
          <HitSnippet hit={hit} />
        </div>
      ))}
    </div>
  );
}
