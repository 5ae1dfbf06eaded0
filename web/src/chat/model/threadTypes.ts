// What a thread view sees of its controller, and what the controller is given.
import type * as Y from "yjs";
import type { ChatStore } from "./chatStore";
import type { ChatHub } from "./chatHub";
import type { OpenEditor } from "./openEditors";
import type { ThreadController } from "./threadController";
import type { ToolRunner } from "./toolRunner";
import type { ChatMessageRecord, ChatThreadRecord, PermissionMode } from "./types";

export interface ThreadSnapshot {
  sessionId: string | null;
  loading: boolean;
  error: string | null;
  pendingToolIds: ReadonlySet<string>;
  title: string | null;
  directory: string | null;
  historyLoading: boolean;
  /** When the running reply started; null when none runs or its start is unknown. */
  startTime: number | null;
  messages: ChatMessageRecord[];
  streamingContent: string;
  /** A user message that did not reach the agent; Retry sends it again. */
  failedMessageId: string | null;
  /** Text for the composer: a first message of an earlier conversation that never started. */
  draft: string;
}

export interface ThreadInputs {
  documentPublicId: string;
  documentTitle: string;
  documentEmojiIcon: string;
  userPublicID: string;
  getYDoc: () => Y.Doc | null;
  initialThread: ChatThreadRecord | null;
}

/** What a view on screen lends its thread. */
export interface ThreadView {
  /** The editor of the page, or null while it has none (tools then answer that). */
  editor(): OpenEditor | null;
}

export interface ThreadControllerDeps {
  hub: Pick<ChatHub, "startSession" | "sendMessage" | "cancelRequest" | "stopSession" | "submitToolResult" | "subscribe" | "claimToolRequest">;
  /** The controllers of the window's sessions, one per session, whether a view shows it or not. */
  sessions: { keep(sessionId: string, controller: ThreadController): void; drop(sessionId: string, controller: ThreadController): void };
  store: Pick<
    ChatStore,
    | "readChatMessages"
    | "writeChatMessages"
    | "loadChatMessages"
    | "saveAttachments"
    | "readChatThreads"
    | "saveChatThread"
    | "deleteChatThread"
    | "writeLastChatSession"
    | "readLastChatDirectory"
    | "writeLastChatDirectory"
    | "readUnsentMessage"
    | "keepUnsentMessage"
  >;
  /** The window's one tool runner. */
  runner: Pick<ToolRunner, "run">;
  review: {
    beginTurn(sessionId: string, turnId: string): void;
    saveCheckpoint(documentId: string, turnId: string, ydoc: Y.Doc): Promise<void>;
    /** The note on rejected edits, told only once the message carrying it is sent. */
    rejectionNote(ydoc: Y.Doc, sessionId: string): { text: string; markTold(): void };
  };
  /** Runs a step at the next display frame; returns its cancel. */
  nextFrame(run: () => void): () => void;
  /** Runs a step when the page goes (a reload, a closed window); returns its removal. */
  onPageHide?(run: () => void): () => void;
  now?: () => number;
}

export interface SendOptions {
  model: string;
  permissionMode: PermissionMode;
}
