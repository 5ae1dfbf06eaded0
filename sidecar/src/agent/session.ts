import { query, type Query, type SDKMessage, type SDKUserMessage } from "@anthropic-ai/claude-agent-sdk";
import type { SidecarConfig } from "../config";
import { log } from "../log";
import type { LineWriter } from "../rpc/wire";
import type { ContentBlock } from "./attachments";
import { baseOptions } from "./cli";
import { documentToolServer } from "./documentTools";
import { classifyAgentError, friendlyAgentError, isConnectionLost } from "./friendlyErrors";
import type { Connection } from "./connection";
import { InputQueue } from "./inputQueue";
import { permissionOptions } from "./permissionOptions";
import { stricterMode, type PermissionMode } from "./permissions";
import { systemPrompt } from "./systemPrompt";
import { generateTitle } from "./title";
import type { ToolBridge } from "./toolBridge";
import { BUILTIN_TOOLS, DOCUMENT_SERVER, isDocumentTool } from "./toolNames";

export interface SessionSetup {
  id: string;
  /** false when an earlier conversation is taken up again under its id */
  isNew: boolean;
  cwd: string;
  userChoseFolder: boolean;
  documentTitle: string;
  model: string;
  mode: PermissionMode;
}

export interface TurnCallbacks {
  /** The model began answering the turn; called before any of the answer is written. */
  onFirstSign?: () => void;
  /** The turn ended: null when it finished or was cancelled, else a message for the user. */
  onDone: (error: string | null) => void;
}

interface Turn extends TurnCallbacks {
  userText: string;
  /** The permission mode the message was sent with. */
  mode: PermissionMode;
  text: string;
  signalled: boolean;
  interrupted: boolean;
  errorText: string | null;
}

export interface SessionDeps {
  config: SidecarConfig;
  writer: LineWriter;
  bridge: ToolBridge;
  /** Told when a turn shows the agent cannot authenticate, and when one gets an answer. */
  connection?: Connection;
  /** Called once when the conversation has ended for good. */
  onEnded: (id: string) => void;
}

/** One conversation with the agent: a long-lived Claude Code process fed by a queue of user turns. */
export class AgentSession {
  readonly id: string;
  readonly cwd: string;
  private readonly queue = new InputQueue<SDKUserMessage>();
  private readonly turns: Turn[] = [];
  private readonly streamedMessages = new Set<string>();
  private readonly stderrTail: string[] = [];
  private q: Query | null = null;
  private streamingMessage: string | null = null;
  private model: string;
  private mode: PermissionMode;
  private pendingDocument: { content: string; emoji: string } | null = null;
  private titleWanted: boolean;
  private closed = false;
  private ended = false;
  private sendChain: Promise<void> = Promise.resolve();

  constructor(
    private readonly setup: SessionSetup,
    private readonly deps: SessionDeps,
  ) {
    this.id = setup.id;
    this.cwd = setup.cwd;
    this.model = setup.model;
    this.mode = setup.mode;
    this.titleWanted = setup.isNew;
  }

  get isEnded(): boolean {
    return this.ended;
  }

  start(): void {
    const s = this.setup;
    this.q = query({
      prompt: this.queue,
      options: {
        ...baseOptions(this.deps.config, s.cwd, (line) => this.keepStderr(line)),
        model: s.model,
        systemPrompt: systemPrompt(s.documentTitle, s.cwd, s.userChoseFolder),
        // Always the CLI's default mode: its plan mode does not stop in-process tools and its bypass mode
        // refuses to run as root. The user's choice is enforced by permissionOptions instead.
        permissionMode: "default",
        tools: BUILTIN_TOOLS,
        // A tool listed here would skip canUseTool, so nothing is.
        allowedTools: [],
        mcpServers: { [DOCUMENT_SERVER]: documentToolServer(s.id, this.deps.bridge) },
        includePartialMessages: true,
        ...permissionOptions(
          () => this.effectiveMode(),
          s.cwd,
          (tool, d) => log(`session ${this.id}: ${tool} ${d.behavior === "allow" ? "allowed" : "denied"} in ${this.effectiveMode()} mode`),
        ),
        ...(s.isNew ? { sessionId: s.id } : { resume: s.id }),
      },
    });
    void this.pump(this.q);
  }

  /** Queues one user turn. Turns are answered in order, one result each. */
  send(text: string, blocks: ContentBlock[], model: string, mode: PermissionMode, callbacks: TurnCallbacks): void {
    if (this.ended) {
      callbacks.onDone("This conversation has ended. Start it again to continue.");
      return;
    }
    this.mode = mode;
    const turn: Turn = { ...callbacks, userText: text, mode, text: "", signalled: false, interrupted: false, errorText: null };
    this.turns.push(turn);
    const content: ContentBlock[] = [...blocks];
    if (this.pendingDocument) {
      const { content: doc, emoji } = this.pendingDocument;
      this.pendingDocument = null;
      content.push({
        type: "text",
        text: `(The editor sent the document's current content${emoji ? `; its emoji is ${emoji}` : ""}.)\n<document>\n${doc}\n</document>`,
      });
    }
    content.push({ type: "text", text });
    const message = { type: "user", message: { role: "user", content }, parent_tool_use_id: null } as SDKUserMessage;
    this.sendChain = this.sendChain.then(async () => {
      if (model !== this.model && this.q) {
        this.model = model;
        await this.q.setModel(model).catch((err) => log(`session ${this.id}: could not switch model: ${String(err)}`));
      }
      if (!this.closed) this.queue.push(message);
    });
  }

  /**
   * The mode a tool call is judged by: that of the message being answered. A
   * looser mode chosen meanwhile waits for its own message; a stricter one
   * applies at once.
   */
  private effectiveMode(): PermissionMode {
    const answering = this.turns[0];
    return answering ? stricterMode(answering.mode, this.mode) : this.mode;
  }

  updateDocument(content: string, emoji: string): void {
    this.pendingDocument = { content, emoji };
  }

  async cancel(): Promise<void> {
    const turn = this.turns[0];
    if (!turn || !this.q) return;
    turn.interrupted = true;
    this.deps.bridge.abandon(this.id, "The user cancelled this request.");
    await this.q.interrupt().catch((err) => log(`session ${this.id}: interrupt failed: ${String(err)}`));
  }

  async stop(): Promise<void> {
    if (this.closed) return;
    this.closed = true;
    this.deps.bridge.abandon(this.id, "The conversation was closed.");
    this.queue.end();
    this.q?.close();
    this.finish(null);
  }

  private async pump(q: Query): Promise<void> {
    try {
      for await (const m of q) this.handle(m);
      this.finish(this.closed ? null : this.exitMessage("Claude Code stopped unexpectedly"));
    } catch (err) {
      this.finish(this.closed ? null : this.exitMessage(err instanceof Error ? err.message : String(err)));
    }
  }

  private handle(m: SDKMessage): void {
    switch (m.type) {
      case "system":
        if (m.subtype === "init") log(`session ${this.id}: Claude Code ready (model ${m.model}, cwd ${m.cwd})`);
        return;
      case "stream_event": {
        if (m.parent_tool_use_id) return;
        const ev = m.event;
        if (ev.type === "message_start") {
          // The model has accepted the request: whatever fails from here on is no longer a failed start.
          this.streamingMessage = ev.message.id;
          this.signal();
        } else if (ev.type === "content_block_delta" && ev.delta.type === "text_delta") {
          if (this.streamingMessage) this.streamedMessages.add(this.streamingMessage);
          this.chunk(ev.delta.text);
        }
        return;
      }
      case "assistant": {
        if (m.parent_tool_use_id) return;
        const blocks = m.message.content as Array<{ type: string; text?: string; id?: string; name?: string; input?: unknown }>;
        if (m.error) {
          // An error reported in the shape of a reply ("Not logged in", rate limits): it ends the turn.
          const turn = this.turns[0];
          if (turn) turn.errorText = blocks.map((b) => b.text ?? "").join("") || m.error;
          return;
        }
        for (const b of blocks) {
          if (b.type === "text" && b.text && !this.streamedMessages.has(m.message.id)) this.chunk(b.text);
          else if (b.type === "tool_use" && b.name) {
            this.signal();
            if (!isDocumentTool(b.name)) {
              this.deps.writer.notify("tool_use_info", { session_id: this.id, tool_id: b.id ?? "", tool_name: b.name, tool_input: b.input ?? {} });
            }
          }
        }
        return;
      }
      case "result": {
        const turn = this.turns.shift();
        this.streamedMessages.clear();
        if (!turn) return;
        let error: string | null = null;
        if (!turn.interrupted && (m.is_error || m.subtype !== "success")) {
          const r = m as { result?: unknown; errors?: unknown };
          const reported = [typeof r.result === "string" ? r.result : "", ...(Array.isArray(r.errors) ? r.errors.map(String) : [])];
          const detail = turn.errorText ?? reported.filter(Boolean).join("; ");
          const failure = classifyAgentError(detail || m.subtype);
          error = failure.message;
          if (isConnectionLost(failure.kind)) this.deps.connection?.lost(error);
        } else if (!turn.interrupted) this.deps.connection?.working();
        turn.onDone(error);
        this.deps.writer.notify("stream_chunk", { session_id: this.id, chunk: "", done: true });
        if (!error && !turn.interrupted && this.titleWanted) {
          this.titleWanted = false;
          void this.sendTitle(turn.userText, turn.text);
        }
        return;
      }
      default:
        return;
    }
  }

  private chunk(text: string): void {
    if (!text) return;
    const turn = this.turns[0];
    if (turn) turn.text += text;
    this.signal();
    this.deps.writer.notify("stream_chunk", { session_id: this.id, chunk: text, done: false });
  }

  private signal(): void {
    const turn = this.turns[0];
    if (!turn || turn.signalled) return;
    turn.signalled = true;
    turn.onFirstSign?.();
  }

  private async sendTitle(userText: string, replyText: string): Promise<void> {
    try {
      const title = await generateTitle(this.deps.config, this.cwd, userText, replyText);
      if (title) this.deps.writer.notify("title_generated", { session_id: this.id, title });
    } catch (err) {
      log(`session ${this.id}: title generation failed: ${err instanceof Error ? err.message : String(err)}`);
    }
  }

  private keepStderr(line: string): void {
    this.stderrTail.push(line);
    if (this.stderrTail.length > 5) this.stderrTail.shift();
  }

  private exitMessage(reason: string): string {
    const said = this.stderrTail.join(" / ");
    const tail = said && !reason.includes(this.stderrTail.at(-1) as string) ? ` Claude Code said: ${said}` : "";
    return friendlyAgentError(`${reason}.${tail}`);
  }

  /** Ends every open turn: with the error when Claude Code failed, quietly when we closed it. */
  private finish(error: string | null): void {
    if (this.ended) return;
    this.ended = true;
    this.closed = true;
    this.queue.end();
    this.deps.bridge.abandon(this.id, error ?? "The conversation was closed.");
    const open = this.turns.splice(0);
    for (const turn of open) turn.onDone(error);
    if (error && open.length > 0) this.deps.writer.notify("stream_chunk", { session_id: this.id, chunk: "", done: true });
    if (error) log(`session ${this.id}: ended: ${error}`);
    this.deps.onEnded(this.id);
  }
}
