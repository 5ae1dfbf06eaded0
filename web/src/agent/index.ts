// Public surface of the agent's document operations.
export { AGENT_TRANSACTION_META, AGENT_YJS_ORIGIN } from "./meta";
export { DocumentAccessor } from "./DocumentAccessor";

export { isValidEmoji } from "./emoji";
export { ok, fail, errorText, type ToolResult } from "./result";
export { buildLineMap, type LineEntry } from "./lines/lineMap";
export { renderLineListing } from "./lines/listing";
export { resolveLine } from "./lines/resolve";
export { dispatchAgent, type DocumentSessionInfo, type EditorViewLike, type OperationContext, type OperationTarget } from "./ops/context";
export { readDocument } from "./ops/readDocument";
export { insertLine } from "./ops/insertLine";
export { deleteLine } from "./ops/deleteLine";
export { replaceLine } from "./ops/replaceLine";
export { addComment } from "./ops/addComment";
export { changeEmoji } from "./ops/changeEmoji";
export { registerDocumentOperation, documentOperationNames, runDocumentOperation } from "./operations";
