import "./documents.css";
import type { ReactNode } from "react";
import { Link } from "react-router";
import { inDocumentOrder } from "../../search/model/resultGroups";
import type { SearchResult } from "../../search/model/searchQuery";
import { documentPath } from "../../tabs/model/tabRules";
import { formatTimeAgo } from "../../util/formatTimeAgo";

export interface ListEntry {
  publicID: string;
  title: string;
  emojiIcon: string;
  updatedAt: string;
  titleHit?: SearchResult | null;
  contentHits?: SearchResult[];
}

/** A hit is drawn by the search feature; the frame passes its drawing in as `renderHit`. */
export type RenderHit = (hit: SearchResult) => ReactNode;

export function DocumentListEntry({ entry, now, renderHit }: { entry: ListEntry; now?: number; renderHit: RenderHit }) {
  const label = entry.title.trim() || "Untitled";
  const ago = entry.updatedAt ? formatTimeAgo(entry.updatedAt, now) : "";
  const hits = inDocumentOrder(entry.contentHits ?? []);
  return (
    <div className="doc-entry">
      <span className="doc-entry-emoji" aria-hidden="true">
        {entry.emojiIcon || "📄"}
      </span>
      <div className="doc-entry-main">
        <Link to={documentPath(entry.publicID)} className="doc-entry-title" aria-label={`Open document: ${label}`}>
          {entry.titleHit ? renderHit(entry.titleHit) : label}
        </Link>
        {hits.map((hit) => (
          <div key={hit.__position} className="doc-entry-hit">
            {renderHit(hit)}
          </div>
        ))}
      </div>
      {ago && (
        <span className="doc-entry-time" title={`Last updated ${ago}`}>
          <span className="doc-entry-time-label">Last updated</span> {ago}
        </span>
      )}
    </div>
  );
}
