// The one place that issues the shell's chat commands and receives its chat
// events. It delivers and never writes the transcript: every event is buffered
// per session and replayed to late subscribers, and each event carries a key
// unique in the window, so the session's controller that stores it can store
// a replay without doubling it.
import type { ChatEvent, FileAttachment, PermissionMode, ToolResult } from "./types";

/** `key` names the event for the life of the window, the same in every replay. */
type ChatEventCallback = (event: ChatEvent, key: string) => void;
export type Unlisten = () => void;
type ListenFn = (event: string, handler: (e: { payload: unknown }) => void) => Unlisten | Promise<Unlisten>;
type InvokeFn = (name: string, args: Record<string, unknown>) => Promise<unknown>;

interface StartSessionArgs {
  documentPublicId: string;
  documentTitle: string;
  message: string;
  model: string;
  userProvidedDirectory: string | null;
  sessionId?: string;
  attachments?: FileAttachment[];
  permissionMode?: PermissionMode;
}

interface SendMessageArgs {
  sessionId: string;
  message: string;
  model: string;
  userProvidedDirectory: string | null;
  attachments?: FileAttachment[];
  permissionMode?: PermissionMode;
}

interface SubmitToolResultArgs {
  sessionId: string;
  requestId: string;
  result: ToolResult;
}

/** What the agent hears for a tool request of a turn the user cancelled. */
const CANCELLED_TOOL_ERROR = "Request cancelled";

interface ChatHubDeps {
  /** Whether the page runs inside the desktop shell; outside it the chat does nothing. */
  desktop: boolean;
  invoke: InvokeFn;
}

/** Shell events in the order their listeners are registered. */
export const CHAT_EVENT_NAMES = ["chat-stream-chunk", "chat-tool-request", "chat-tool-use", "chat-error", "chat-title-generated"] as const;

const str = (v: unknown): string => (typeof v === "string" ? v : "");
const obj = (v: unknown): Record<string, unknown> => (typeof v === "object" && v !== null && !Array.isArray(v) ? (v as Record<string, unknown>) : {});

/** Turns a shell event payload into the session it belongs to and its `ChatEvent`. */
function toChatEvent(name: string, payload: unknown): { sessionId: string; event: ChatEvent } | null {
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

interface Keyed {
  event: ChatEvent;
  key: string;
}

export class ChatHub {
  private readonly buffers = new Map<string, Keyed[]>();
  private readonly subscribers = new Map<string, Set<Subscription>>();
  private readonly handled = new Set<string>();
  /** Sessions whose current reply the user cancelled: its tool requests are refused until its end. */
  private readonly cancelled = new Set<string>();
  /** Keys differ across windows and reloads: a text stored by an earlier page keeps its own. */
  private readonly epoch = `${Date.now().toString(36)}${Math.random().toString(36).slice(2, 6)}`;
  private count = 0;

  constructor(private readonly deps: ChatHubDeps) {}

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
      console.warn("[ChatHub] Received chat-error with unknown session_id:", event.error);
    }
    if (event.type === "toolRequest" && this.cancelled.has(sessionId)) {
      // The turn it belongs to is over for the user: it is answered at once and
      // kept from every buffer, so no view or background executor that subscribes
      // later runs it against the document.
      this.refuseCancelled(sessionId, event.requestId);
      return;
    }
    const ended = (event.type === "streamChunk" && event.done) || event.type === "error";
    if (ended) this.cancelled.delete(sessionId);
    const key = `${this.epoch}-${++this.count}`;
    let buffer = this.buffers.get(sessionId);
    if (!buffer) this.buffers.set(sessionId, (buffer = []));
    buffer.push({ event, key });
    const subs = [...(this.subscribers.get(sessionId) ?? [])];
    // Only a reply someone heard is stored; one nobody followed (a session
    // carried on after a reload) stays whole for the controller that takes it up.
    if (ended && subs.length > 0) this.buffers.set(sessionId, this.settledBuffer(buffer));
    else if (ended) {
      // The agent no longer waits for a request of an ended reply: whoever takes
      // the reply up later shows it, and never runs it.
      for (const entry of buffer) if (entry.event.type === "toolRequest") this.handled.add(entry.event.requestId);
    }
    for (const sub of subs) {
      try {
        sub.callback(event, key);
      } catch (err) {
        console.error("[ChatHub] A chat subscriber failed:", err);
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
  private settledBuffer(buffer: Keyed[]): Keyed[] {
    let title = -1;
    buffer.forEach(({ event: e }, i) => {
      if (e.type === "titleGenerated") title = i;
      if (e.type === "toolRequest") this.handled.add(e.requestId);
    });
    const last = buffer.length - 1;
    return buffer.filter((_, i) => i === last || i === title);
  }

  private refuseCancelled(sessionId: string, requestId: string): void {
    this.handled.add(requestId);
    void this.submitToolResult({ sessionId, requestId, result: { success: false, error: CANCELLED_TOOL_ERROR } }).catch((err) =>
      console.warn("[ChatHub] Could not answer a cancelled tool request:", err),
    );
  }

  // ---- subscribers ----------------------------------------------------------

  subscribe(sessionId: string, callback: ChatEventCallback): () => void {
    let set = this.subscribers.get(sessionId);
    if (!set) this.subscribers.set(sessionId, (set = new Set()));
    const sub: Subscription = { callback };
    set.add(sub);
    for (const { event, key } of [...(this.buffers.get(sessionId) ?? [])]) callback(event, key);
    return () => {
      this.subscribers.get(sessionId)?.delete(sub);
    };
  }

  /** Sessions whose events wait in the buffer with nobody following them (carried on after a reload). */
  unfollowedSessions(): string[] {
    return [...this.buffers].filter(([id, buffer]) => buffer.length > 0 && !this.subscribers.get(id)?.size).map(([id]) => id);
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
    if (args.sessionId) this.cancelled.delete(args.sessionId);
    const sessionId = String(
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
    if (!this.buffers.has(sessionId)) this.buffers.set(sessionId, []);
    return sessionId;
  }

  async sendMessage(args: SendMessageArgs): Promise<void> {
    if (!this.deps.desktop) return;
    this.cancelled.delete(args.sessionId);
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
    if (!this.deps.desktop) return;
    this.cancelled.add(sessionId);
    await this.deps.invoke("cancel_chat_request", { sessionId });
  }

  async stopSession(sessionId: string): Promise<void> {
    if (!this.deps.desktop) return;
    await this.deps.invoke("stop_chat_session", { sessionId });
    this.buffers.delete(sessionId);
    this.subscribers.delete(sessionId);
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
}
