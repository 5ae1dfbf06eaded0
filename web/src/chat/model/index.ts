// The chat engine: stored threads and messages, the event hub and the
// background tool executor. Chat views build on these.
export * from "./types";
export * from "./chatStore";
export { chatStorageErrors, ChatStorageErrors } from "./storageErrors";
export { newMessageId } from "./messageIds";
export { DOCUMENT_TOOL_PREFIX, bareToolName, isDocumentToolName } from "./toolNames";
export { upsertInto } from "./upsertMessage";
export { ThreadController, type ThreadSnapshot, type ThreadControllerDeps, type ThreadInputs } from "./threadController";
export { ToolRunner, DocumentHold, type ToolRunnerDeps } from "./toolRunner";
export {
  ChatHub,
  CHAT_EVENT_NAMES,
  toChatEvent,
  type ChatEventCallback,
  type StartSessionArgs,
  type SendMessageArgs,
  type SubmitToolResultArgs,
} from "./chatHub";
export { BackgroundExecutor, type BackgroundExecutorDeps, type RegistryLike } from "./backgroundExecutor";
export { OpenEditors, type OpenEditor } from "./openEditors";
export { executeDocumentTool, EDITING_TOOLS } from "./toolExecution";
