import { marked } from "marked";
import { memo, useMemo } from "react";
import { renderBlocks } from "./renderTokens";

/** One top-level block; parsed again only when its own text changes. */
export const MarkdownBlock = memo(function MarkdownBlock({ raw }: { raw: string }) {
  const nodes = useMemo(() => {
    try {
      return renderBlocks(marked.lexer(raw, { gfm: true }));
    } catch {
      return [<p key="0">{raw}</p>];
    }
  }, [raw]);
  return <>{nodes}</>;
});
