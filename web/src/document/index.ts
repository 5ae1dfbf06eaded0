// Public surface of the document model: schema, ids, shared-document layout,
// renderings, markup conversion, validation and repair.
export { generateId, randomUuid, isUuid, ID_ALPHABET, ID_LENGTH } from "./ids";
export { docSchema, commentSchema, HIGHLIGHT_COLORS, type HighlightColor, imageAspectRatio, imageWidth } from "./schema";
export {
  PROSEMIRROR_FRAGMENT,
  COMMENT_THREADS_MAP,
  METADATA_MAP,
  COMMENT_KEYS,
  METADATA_KEYS,
  COMMENT_CREATION_STATUSES,
  COMMENT_STATUSES,
  type CommentStatus,
  type CommentRecord,
  type CommentThread,
  getDocumentFragment,
  getCommentThreads,
  getMetadata,
  readDocFromYDoc,
  writeDocToYDoc,
} from "./shared/layout";
export { commentBodyFromText } from "./shared/commentBody";
export { SharedDocModel, addCommentRecord, parseCommentRecord, type ParsedComment, type NewComment, type CommentChanges } from "./shared/SharedDocModel";
export { convertTextNodesToMarkdown } from "./render/inlineMarkdown";
export {
  blockToMarkdown,
  inlineMarkdown,
  cellMarkdown,
  imageMarkdown,
  tableRowMarkdown,
  tableSeparatorMarkdown,
  codeFence,
  orderedMarker,
} from "./render/markdown";
export { convertTextNodesToHTML, blockToHTML, toJSONText } from "./render/html";
export { escapeRenderedHtml, escapeMarkupHtml } from "./render/escape";
export { markdownToHtml, inlineMarkdownToHtml } from "./convert/markdownToHtml";
export { splitPipeRow } from "./convert/markdownTable";
export { htmlToContent, supportedElements } from "./convert/htmlToContent";
export { validateDoc, validateDocChange, validateTree, isList, type ValidationFailure } from "./validate/validateDoc";
export { normalizeDocument, normalizeTransaction, deepJoin, MAX_REPAIR_ROUNDS } from "./validate/normalize";
