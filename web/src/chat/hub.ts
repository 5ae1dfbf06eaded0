// The one place that issues the shell's chat commands and receives its chat
// events. Every event is buffered per session and replayed to late subscribers;
// assistant text and tool entries are stored as they close, whether or not a
// chat view is open, so a conversation is complete in storage.
import type { ChatStore } from "./chatStore";
import { newMessageId } from "./messageIds";
import { appendStored } from "./transcript";
import type { ChatEvent, ChatMessageRecord, FileAttachment, PermissionMode, ToolResult } from "./types";

export type ChatEventCallback = (event: ChatEvent) => void;
export type Unlisten = () => void;
export type ListenFn = (event: string, handler: (e: { payload: unknown }) => void) => Unlisten | Promise<Unlisten>;
export type InvokeFn = (name: string, args: Record<string, unknown>) => Promise<unknown>;

export interface StartSessionArgs {
  documentPublicId: string;
  documentTitle: string;
  message: string;
  model: string;
  userProvidedDirectory: string | null;
  sessionId?: string;
  attachments?: FileAttachment[];
  permissionMode?: PermissionMode;
  /**
   * The user's message as it is to be stored. The hub stores it under the new
   * session before any reply, which may arrive before the shell's answer does.
   */
  userMessage?: ChatMessageRecord;
}

export interface SendMessageArgs {
  sessionId: string;
  message: string;
  model: string;
  userProvidedDirectory: string | null;
  attachments?: FileAttachment[];
  permissionMode?: PermissionMode;
}

export interface SubmitToolResultArgs {
  sessionId: string;
  requestId: string;
  result: ToolResult;
}

/** What `useLLMMessage` gives. */
export interface LLMMessageApi {
  startSession(args: StartSessionArgs): Promise<string>;
  sendMessage(args: SendMessageArgs): Promise<void>;
  cancelRequest(sessionId: string): Promise<void>;
  stopSession(sessionId: string): Promise<void>;
  submitToolResult(args: SubmitToolResultArgs): Promise<void>;
  subscribe(sessionId: string, callback: ChatEventCallback): () => void;
  clearEventBuffer(sessionId: string): void;
  markToolRequestHandled(requestId: string): void;
  isToolRequestHandled(requestId: string): boolean;
  /** Test and mark in one step: true for the first caller only. */
  claimToolRequest(requestId: string): boolean;
}

/** What the agent hears for a tool request of a turn the user cancelled. */
export const CANCELLED_TOOL_ERROR = "Request cancelled";

export interface ChatHubDeps {
  /** Whether the page runs inside the desktop shell; outside it the chat does nothing. */
  desktop: boolean;
  invoke: InvokeFn;
  store: Pick<ChatStore, "readChatMessages" | "writeChatMessages">;
  now?: () => number;
}

/** Shell events in the order their listeners are registered. */
export const CHAT_EVENT_NAMES = [
  "chat-stream-chunk",
  "chat-tool-request",
  "chat-tool-use",
  "chat-error",
  "chat-title-generated",
] as const;

const str = (v: unknown): string => (typeof v === "string" ? v : "");
const obj = (v: unknown): Record<string, unknown> =>
  typeof v === "object" && v !== null && !Array.isArray(v) ? (v as Record<string, unknown>) : {};

/** Turns a shell event payload into the session it belongs to and its `ChatEvent`. */
export function toChatEvent(name: string, payload: unknown): { sessionId: string; event: ChatEvent } | null {
  const p = obj(payload);
  const sessionId = str(p.session_id) || "unknown";
  switch (name) {
    case "chat-stream-chunk":
      return { sessionId, event: { type: "streamChunk", chunk: str(p.chunk), done: p.done === true } };
    case "chat-tool-request":
    case "chat-tool-use":
      return {
        sessionId,
        event: {
          type: name === "chat-tool-request" ? "toolRequest" : "toolUse",
          requestId: str(p.request_id),
          toolName: str(p.tool_name),
          toolInput: obj(p.tool_input),
        },
      };
    case "chat-error":
      return { sessionId, event: { type: "error", error: str(p.error) } };
    case "chat-title-generated":
      return { sessionId, event: { type: "titleGenerated", title: str(p.title) } };
    default:
      return null;
  }
}

interface Subscription {
  callback: ChatEventCallback;
}

export class ChatHub implements LLMMessageApi {
  private readonly buffers = new Map<string, ChatEvent[]>();
  private readonly subscribers = new Map<string, Set<Subscription>>();
  private readonly pendingText = new Map<string, string>();
  private readonly handled = new Set<string>();
  /** Sessions whose current reply the user cancelled: its late text is dropped until its end. */
  private readonly cancelled = new Set<string>();
  /** Sessions whose storage order is settled (started here or already seen). */
  private readonly known = new Set<string>();
  /** Storage steps held back while a start is pending, per session not yet known. */
  private readonly deferred = new Map<string, Array<() => void>>();
  private starting = 0;
  private readonly now: () => number;

  constructor(private readonly deps: ChatHubDeps) {
    this.now = deps.now ?? Date.now;
  }

  // ---- events ---------------------------------------------------------------

  /** Registers one listener per chat event, in order; the returned function removes them all. */
  connect(listen: ListenFn): () => void {
    if (!this.deps.desktop) return () => {};
    let torn = false;
    const registered: Unlisten[] = [];
    void (async () => {
      for (const name of CHAT_EVENT_NAMES) {
        try {
          const unlisten = await listen(name, (e) => this.receive(name, e.payload));
          if (torn) {
            unlisten();
            return;
          }
          registered.push(unlisten);
        } catch {
          // A listener that could not be registered is left out.
        }
      }
    })();
    return () => {
      torn = true;
      for (const unlisten of registered.splice(0)) unlisten();
    };
  }

  /** Intake of one shell event. */
  receive(name: string, payload: unknown): void {
    const parsed = toChatEvent(name, payload);
    if (!parsed) return;
    const { sessionId, event } = parsed;
    if (event.type === "error" && sessionId === "unknown") {
      console.warn("[LLMMessageProvider] Received chat-error with unknown session_id:", event.error);
    }
    if (event.type === "toolRequest" && this.cancelled.has(sessionId)) {
      // The turn it belongs to is over for the user: it is answered at once and
      // kept from every buffer, so no view or background executor that subscribes
      // later runs it against the document.
      this.refuseCancelled(sessionId, event.requestId);
      return;
    }
    this.store(sessionId, event);
    let buffer = this.buffers.get(sessionId);
    if (!buffer) this.buffers.set(sessionId, (buffer = []));
    buffer.push(event);
    if ((event.type === "streamChunk" && event.done) || event.type === "error") {
      // With nobody subscribed the reply that just ended stays whole: a start answered while its agent was
      // already running can come back after its entire reply, before the thread subscribes to show it.
      this.buffers.set(sessionId, this.subscribers.get(sessionId)?.size ? this.settledBuffer(buffer) : this.keepLastReply(buffer));
    }
    for (const sub of [...(this.subscribers.get(sessionId) ?? [])]) {
      try {
        sub.callback(event);
      } catch (err) {
        console.error("[LLMMessageProvider] A chat subscriber failed:", err);
      }
    }
  }

  /**
   * What a late subscriber still needs once a reply has ended: the reply's
   * text and tool entries are in storage by now, so only the end itself and
   * the newest title stay. A tool request nobody took up is over with its
   * reply (the agent no longer waits for it): it is marked handled, so no
   * subscriber runs it against the document later. Without this the buffer
   * kept every chunk of every reply for the life of the session.
   */
  private settledBuffer(buffer: ChatEvent[]): ChatEvent[] {
    let title = -1;
    buffer.forEach((e, i) => {
      if (e.type === "titleGenerated") title = i;
      if (e.type === "toolRequest") this.handled.add(e.requestId);
    });
    const last = buffer.length - 1;
    return buffer.filter((_, i) => i === last || i === title);
  }

  private refuseCancelled(sessionId: string, requestId: string): void {
    this.handled.add(requestId);
    void this.submitToolResult({ sessionId, requestId, result: { success: false, error: CANCELLED_TOOL_ERROR } }).catch((err) =>
      console.warn("[LLMMessageProvider] Could not answer a cancelled tool request:", err),
    );
  }

  /** The replies before the last one settled, the last one kept as it came. */
  private keepLastReply(buffer: ChatEvent[]): ChatEvent[] {
    const ends = (e: ChatEvent) => (e.type === "streamChunk" && e.done) || e.type === "error";
    let start = buffer.length - 1;
    while (start > 0 && !ends(buffer[start - 1])) start--;
    // Its requests ended with it (the agent no longer waits): shown, never run.
    for (const e of buffer.slice(start)) if (e.type === "toolRequest") this.handled.add(e.requestId);
    return start === 0 ? buffer : [...this.settledBuffer(buffer.slice(0, start)), ...buffer.slice(start)];
  }

  private store(sessionId: string, event: ChatEvent): void {
    const step = () => this.storeNow(sessionId, event);
    if (this.starting > 0 && !this.known.has(sessionId)) {
      // A reply of a session whose start has not come back yet: the user's
      // message must be stored first.
      let steps = this.deferred.get(sessionId);
      if (!steps) this.deferred.set(sessionId, (steps = []));
      steps.push(step);
      return;
    }
    this.known.add(sessionId);
    step();
  }

  private storeNow(sessionId: string, event: ChatEvent): void {
    if (event.type === "error") {
      // A reply that ends in an error has no done chunk: its text is stored now,
      // or it would be glued in front of the next reply.
      this.cancelled.delete(sessionId);
      const text = this.takePending(sessionId);
      if (text) this.appendStored(sessionId, [this.textMessage(text)]);
      return;
    }
    if (event.type === "streamChunk") {
      if (event.done) {
        this.cancelled.delete(sessionId);
        const text = this.takePending(sessionId);
        if (text) this.appendStored(sessionId, [this.textMessage(text)]);
        return;
      }
      if (event.chunk === "" || this.cancelled.has(sessionId)) return;
      this.pendingText.set(sessionId, (this.pendingText.get(sessionId) ?? "") + event.chunk);
      return;
    }
    if (event.type === "toolRequest" || event.type === "toolUse") {
      const text = this.takePending(sessionId);
      const entries: ChatMessageRecord[] = text ? [this.textMessage(text)] : [];
      entries.push({
        id: event.requestId,
        role: "assistant",
        type: "tool_use",
        toolName: event.toolName,
        toolUseId: event.requestId,
        toolInput: event.toolInput,
      });
      this.appendStored(sessionId, entries);
    }
  }

  /**
   * Text of a reply that never got its end (a time-out, a lost process) is its
   * own message before a new turn starts, never the head of the next reply.
   */
  flushPending(sessionId: string): void {
    const text = this.takePending(sessionId);
    if (text) this.appendStored(sessionId, [this.textMessage(text)]);
  }

  /**
   * The page is going (a reload, a closed window): text streamed so far lives
   * only here, and the rest of the reply will reach another page, if any.
   */
  flushAllPending(): void {
    for (const id of [...this.pendingText.keys()]) this.flushPending(id);
  }

  private takePending(sessionId: string): string {
    const text = this.pendingText.get(sessionId) ?? "";
    this.pendingText.delete(sessionId);
    return text;
  }

  private textMessage(content: string): ChatMessageRecord {
    return { id: newMessageId("msg-", this.now()), role: "assistant", content };
  }

  private appendStored(sessionId: string, entries: ChatMessageRecord[]): void {
    appendStored(this.deps.store, sessionId, entries);
  }

  private settle(sessionId: string | null): void {
    if (sessionId !== null) {
      this.known.add(sessionId);
      this.runDeferred(sessionId);
    }
    if (this.starting === 0) for (const id of [...this.deferred.keys()]) this.runDeferred(id);
  }

  private runDeferred(sessionId: string): void {
    const steps = this.deferred.get(sessionId);
    this.deferred.delete(sessionId);
    this.known.add(sessionId);
    for (const step of steps ?? []) step();
  }

  // ---- subscribers ----------------------------------------------------------

  subscribe(sessionId: string, callback: ChatEventCallback): () => void {
    let set = this.subscribers.get(sessionId);
    if (!set) this.subscribers.set(sessionId, (set = new Set()));
    const sub: Subscription = { callback };
    set.add(sub);
    const buffer = this.buffers.get(sessionId) ?? [];
    for (const event of [...buffer]) callback(event);
    const last = buffer.at(-1);
    if (last && ((last.type === "streamChunk" && last.done) || last.type === "error")) this.buffers.set(sessionId, this.settledBuffer(buffer));
    return () => {
      this.subscribers.get(sessionId)?.delete(sub);
    };
  }

  clearEventBuffer(sessionId: string): void {
    this.buffers.delete(sessionId);
  }

  markToolRequestHandled(requestId: string): void {
    this.handled.add(requestId);
  }

  isToolRequestHandled(requestId: string): boolean {
    return this.handled.has(requestId);
  }

  /** Test and mark in one step: true for the first caller only. */
  claimToolRequest(requestId: string): boolean {
    if (this.handled.has(requestId)) return false;
    this.handled.add(requestId);
    return true;
  }

  // ---- commands -------------------------------------------------------------

  async startSession(args: StartSessionArgs): Promise<string> {
    if (!this.deps.desktop) return "";
    if (args.sessionId) {
      this.cancelled.delete(args.sessionId);
      this.flushPending(args.sessionId);
    }
    this.starting++;
    let sessionId: string;
    try {
      sessionId = String(
        await this.deps.invoke("start_chat_session", {
          documentPublicId: args.documentPublicId,
          documentTitle: args.documentTitle,
          message: args.message,
          model: args.model,
          userProvidedDirectory: args.userProvidedDirectory,
          sessionId: args.sessionId ?? null,
          attachments: args.attachments ?? null,
          permissionMode: args.permissionMode ?? null,
        }),
      );
    } catch (err) {
      this.starting--;
      this.settle(null);
      throw err;
    }
    this.starting--;
    if (!this.buffers.has(sessionId)) this.buffers.set(sessionId, []);
    if (args.userMessage) this.appendStored(sessionId, [args.userMessage]);
    this.settle(sessionId);
    return sessionId;
  }

  async sendMessage(args: SendMessageArgs): Promise<void> {
    if (!this.deps.desktop) return;
    this.cancelled.delete(args.sessionId);
    this.flushPending(args.sessionId);
    await this.deps.invoke("send_chat_message", {
      sessionId: args.sessionId,
      message: args.message,
      model: args.model,
      userProvidedDirectory: args.userProvidedDirectory,
      attachments: args.attachments ?? null,
      permissionMode: args.permissionMode ?? null,
    });
  }

  async cancelRequest(sessionId: string): Promise<void> {
    this.pendingText.delete(sessionId);
    if (!this.deps.desktop) return;
    this.cancelled.add(sessionId);
    await this.deps.invoke("cancel_chat_request", { sessionId });
  }

  async stopSession(sessionId: string): Promise<void> {
    if (!this.deps.desktop) return;
    await this.deps.invoke("stop_chat_session", { sessionId });
    this.buffers.delete(sessionId);
    this.subscribers.delete(sessionId);
    this.pendingText.delete(sessionId);
    this.cancelled.delete(sessionId);
  }

  async submitToolResult(args: SubmitToolResultArgs): Promise<void> {
    if (!this.deps.desktop) return;
    await this.deps.invoke("submit_chat_tool_result", {
      sessionId: args.sessionId,
      requestId: args.requestId,
      result: args.result,
    });
  }

  /** Pending text of a session (tests and diagnostics). */
  pendingTextOf(sessionId: string): string | undefined {
    return this.pendingText.get(sessionId);
  }
}
