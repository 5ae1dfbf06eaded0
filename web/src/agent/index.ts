// Public surface of the agent's document operations.
export { AGENT_TRANSACTION_META, AGENT_YJS_ORIGIN } from "./meta";
export { DocumentAccessor } from "./DocumentAccessor";
export { preloadDocumentTree } from "./treeCache";
export { isValidEmoji } from "./emoji";
export { ok, fail, errorText, type ToolResult } from "./result";
export { buildLineMap, type LineEntry, type LineElementType } from "./lines/lineMap";
export { renderLineListing } from "./lines/listing";
export { resolveLine } from "./lines/resolve";
export { dispatchAgent, type DocumentSessionInfo, type EditorViewLike, type OperationContext, type OperationTarget } from "./ops/context";
export { readDocument, type ReadDocumentArgs } from "./ops/readDocument";
export { insertLine, type InsertLineArgs } from "./ops/insertLine";
export { deleteLine, type DeleteLineArgs } from "./ops/deleteLine";
export { replaceLine, type ReplaceLineArgs } from "./ops/replaceLine";
export { addComment, type AddCommentArgs } from "./ops/addComment";
export { changeEmoji, type ChangeEmojiArgs } from "./ops/changeEmoji";
export { registerDocumentOperation, documentOperationNames, runDocumentOperation, type DocumentOperation } from "./operations";
