// Shapes the chat views draw. The stored forms are owned by the chat store; these
// mirror them structurally so the views do not depend on how they are persisted.

export interface FileAttachment {
  media_type: string;
  data: string;
}

export interface ToolResult {
  success: boolean;
  error?: string;
  [field: string]: unknown;
}

export interface ChatMessageRecord {
  id: string;
  role: "user" | "assistant";
  content?: string;
  type?: "tool_use";
  toolName?: string;
  toolUseId?: string;
  toolInput?: unknown;
  toolResult?: ToolResult;
  toolError?: string;
  attachments?: FileAttachment[];
  elapsedTime?: number;
  cancelled?: boolean;
}

export interface AttachmentPreviewItem {
  id: string;
  name: string;
  preview: string;
  type: "image" | "pdf";
}
