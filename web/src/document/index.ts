// Public surface of the document model: schema, ids, shared-document layout,
// renderings, markup conversion, validation and repair.
export { generateId, randomUuid, isUuid } from "./ids";
export { docSchema, commentSchema, imageAspectRatio, imageWidth } from "./schema";
export {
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

export { SharedDocModel, addCommentRecord, parseCommentRecord, type ParsedComment, type CommentChanges } from "./shared/SharedDocModel";
export { convertTextNodesToMarkdown } from "./render/inlineMarkdown";
export { blockToMarkdown, inlineMarkdown, cellMarkdown, tableRowMarkdown, tableSeparatorMarkdown, codeFence, orderedMarker } from "./render/markdown";
export { blockToHTML, toJSONText } from "./render/html";
export { escapeRenderedHtml, escapeMarkupHtml } from "./render/escape";
export { markdownToHtml, inlineMarkdownToHtml } from "./convert/markdownToHtml";
export { splitPipeRow } from "./convert/markdownTable";
export { htmlToContent, supportedElements } from "./convert/htmlToContent";
export { validateDoc, validateDocChange, validateTree, type ValidationFailure } from "./validate/validateDoc";
export { normalizeDocument, normalizeTransaction } from "./validate/normalize";
