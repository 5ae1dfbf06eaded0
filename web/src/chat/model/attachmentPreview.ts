// The records the chat views draw come from the chat engine.
export type { ChatMessageRecord, FileAttachment, ToolResult } from "./types";

export interface AttachmentPreviewItem {
  id: string;
  name: string;
  preview: string;
  type: "image" | "pdf";
}
