// The comment threads of a shared document as parsed records.
import { parseCommentRecord, type ParsedComment, type SharedDocModel } from "../../document";

/**
 * Every thread by root id, root first. A record another client wrote badly is
 * left out (and logged) rather than hiding the whole panel.
 */
export function readThreads(model: SharedDocModel): Map<string, ParsedComment[]> {
  const out = new Map<string, ParsedComment[]>();
  model.getCommentThreadsMap().forEach((thread, key) => {
    const records: ParsedComment[] = [];
    for (const record of thread.toArray()) {
      try {
        records.push(parseCommentRecord(record));
      } catch (error) {
        console.warn(`[comments] unreadable record in thread ${key}`, error);
      }
    }
    if (records.length > 0) out.set(key, records);
  });
  return out;
}

/** A body with no text and no image counts as empty. */
export function isEmptyBody(comment: ParsedComment): boolean {
  let content = false;
  comment.rootNode.descendants((node) => {
    if (content) return false;
    if ((node.isText && node.text!.trim() !== "") || node.type.name === "image" || node.type.name === "horizontalRule") content = true;
    return !content;
  });
  return !content;
}
