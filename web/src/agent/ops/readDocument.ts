import { blockToHTML, toJSONText } from "../../document";
import { renderLineListing } from "../lines/listing";
import { ok, type ToolResult } from "../result";
import type { OperationContext } from "./context";

interface ReadDocumentArgs {
  format?: unknown;
}

/**
 * The document as "md"/"txt" (the numbered line listing), "html" or "json";
 * any other format reads as "txt". A tree the renderings cannot express
 * (a spell-check mark) throws; the executor turns that into an error result.
 */
export function readDocument(ctx: OperationContext, args: ReadDocumentArgs): ToolResult {
  const { target, session } = ctx;
  const doc = target.mode === "view" ? target.view.state.doc : target.accessor.doc;
  const content = args.format === "html" ? blockToHTML(doc) : args.format === "json" ? toJSONText(doc) : renderLineListing(doc);
  return ok({
    title: session.documentTitle,
    publicId: session.documentPublicId,
    emojiIcon: session.documentEmojiIcon,
    content,
  });
}
