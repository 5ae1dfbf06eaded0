import type { SearchResult } from "../model/searchQuery";
import "./search.css";
import { ellipses, snippetParts } from "../model/resultGroups";

export function HitSnippet({ hit }: { hit: SearchResult }) {
  const value = hit._highlightResult?.content?.value;
  if (!value) return <span className="search-hit-text">{hit.content}</span>;
  const parts = snippetParts(value);
  const { before, after } = ellipses(parts.map((p) => p.text).join(""), hit.content);
  return (
    <span className="search-hit-text">
      {before && "…"}
      {parts.map((p, i) =>
        p.marked ? (
          <mark key={i} className="search-highlight">
            {p.text}
          </mark>
        ) : (
          <span key={i}>{p.text}</span>
        ),
      )}
      {after && "…"}
    </span>
  );
}
