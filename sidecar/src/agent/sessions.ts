import { randomUUID } from "node:crypto";
import type { SidecarConfig } from "../config";
import { log } from "../log";
import { agentError, invalidParams, RpcCode } from "../rpc/errors";
import { asParams, optionalArray, optionalString, requiredString, type Params } from "../rpc/params";
import type { Reply } from "../rpc/server";
import type { LineWriter } from "../rpc/wire";
import { attachmentBlocks } from "./attachments";
import { requireCli } from "./cli";
import { normalizeMode } from "./permissions";
import { AgentSession } from "./session";
import type { ToolBridge } from "./toolBridge";
import type { Connection } from "./connection";
import { workingFolder } from "./workspace";

export const DEFAULT_MODEL = "claude-sonnet-4-5-20250929";

interface TurnRequest {
  sessionId: string | null;
  message: string;
  model: string;
  folder: string | null;
  attachments: unknown[] | null;
  mode: string | null;
  documentTitle: string;
}

/** A new conversation's Claude Code started ahead of the first message, for the document and folder it was asked for. */
interface Prepared {
  session: AgentSession;
  documentTitle: string;
  folder: string | null;
  idle: NodeJS.Timeout;
}

/** The sidecar's sessions by id, and the requests of the line protocol acting on them. */
export class SessionManager {
  private readonly sessions = new Map<string, AgentSession>();
  private prepared: Prepared | null = null;
  /** Every session this process has started and not stopped, live or not. */
  private readonly started = new Set<string>();

  constructor(
    private readonly config: SidecarConfig,
    private readonly writer: LineWriter,
    private readonly bridge: ToolBridge,
    private readonly connection?: Connection,
  ) {}

  initSession(raw: unknown, reply: Reply): void {
    const m = "init_session";
    const p = asParams(m, raw);
    requiredString(p, m, "document_public_id");
    const req = this.turnRequest(p, m, optionalString(p, m, "session_id"), requiredString(p, m, "document_title"));
    const live = req.sessionId !== null ? this.sessions.get(req.sessionId) : undefined;
    const session = live ?? this.takePrepared(req) ?? this.open(req);
    const id = session.id;
    const answer = () => reply.ok({ session_id: id });
    const timer = setTimeout(answer, this.config.initAnswerWaitMs);
    timer.unref();
    // Answered at the turn's first output rather than at once: a turn that fails before saying anything
    // (not signed in, conversation not found) then fails the start itself, where the user sees it.
    // Afterwards the shell could only file the error under an unknown session.
    this.startTurn(session, req, {
      onFirstSign: answer,
      onDone: (error) => {
        clearTimeout(timer);
        if (!reply.answered) {
          if (error) {
            reply.fail(agentError(error));
            if (!live) void session.stop();
          } else answer();
        } else if (error) this.unattributedError(id, error);
      },
    });
  }

  sendMessage(raw: unknown, reply: Reply): void {
    const m = "send_message";
    const p = asParams(m, raw);
    const id = requiredString(p, m, "session_id");
    // A conversation whose Claude Code ended is taken up again here. One this process never
    // started (the sidecar was restarted) is refused: only the interface knows its document
    // and title, and on this answer it starts the session again under the same id.
    if (!this.started.has(id)) throw invalidParams(`Session ${id} not found`);
    const req = this.turnRequest(p, m, id, "");
    const session = this.sessions.get(id) ?? this.open(req);
    this.startTurn(session, req, { onDone: (error) => (error ? reply.fail(agentError(error)) : reply.ok({})) });
  }

  /**
   * Starts the next new conversation's Claude Code now (the panel opened, the composer took focus), so that the
   * first message finds it ready. One at a time; an unused one ends after a few minutes.
   */
  prepareSession(raw: unknown, reply: Reply): void {
    const m = "prepare_session";
    const p = asParams(m, raw);
    const documentTitle = requiredString(p, m, "document_title");
    const folder = optionalString(p, m, "user_provided_directory");
    const model = optionalString(p, m, "model") || DEFAULT_MODEL;
    const mode = optionalString(p, m, "permission_mode");
    const current = this.prepared;
    if (current && !current.session.isEnded && current.documentTitle === documentTitle && current.folder === folder) {
      current.idle.refresh();
      reply.ok({ prepared: true });
      return;
    }
    this.dropPrepared();
    const session = this.create({ sessionId: null, message: "", model, folder, attachments: null, mode, documentTitle });
    const idle = setTimeout(() => {
      log(`session ${session.id}: prepared but unused; ending it`);
      this.dropPrepared();
    }, this.config.prestartIdleMs);
    idle.unref();
    this.prepared = { session, documentTitle, folder, idle };
    reply.ok({ prepared: true });
  }

  updateDocument(raw: unknown, reply: Reply): void {
    const m = "update_document";
    const p = asParams(m, raw);
    const session = this.live(requiredString(p, m, "session_id"));
    session.updateDocument(requiredString(p, m, "document_content"), optionalString(p, m, "emoji_icon") ?? "");
    reply.ok({});
  }

  toolResult(raw: unknown, reply: Reply): void {
    const m = "tool_result";
    const p = asParams(m, raw);
    const sessionId = requiredString(p, m, "session_id");
    const requestId = requiredString(p, m, "request_id");
    const outcome = this.bridge.answer(sessionId, requestId, p.result ?? null);
    if (outcome === "unknown") throw invalidParams(`No tool request ${requestId} is waiting in session ${sessionId}; it was already answered or never asked.`);
    // A late answer to a cancelled call is expected, not an error the user should see.
    if (outcome === "late") log(`session ${sessionId}: result of cancelled tool request ${requestId} dropped`);
    reply.ok({});
  }

  async cancelRequest(raw: unknown, reply: Reply): Promise<void> {
    const p = asParams("cancel_request", raw);
    // Nothing to cancel is not a failure: the turn may have just ended.
    await this.sessions.get(requiredString(p, "cancel_request", "session_id"))?.cancel();
    reply.ok({});
  }

  async stopSession(raw: unknown, reply: Reply): Promise<void> {
    const p = asParams("stop_session", raw);
    const id = requiredString(p, "stop_session", "session_id");
    const session = this.sessions.get(id);
    this.sessions.delete(id);
    this.started.delete(id);
    await session?.stop();
    reply.ok({});
  }

  async closeAll(): Promise<void> {
    this.dropPrepared();
    const all = [...this.sessions.values()];
    this.sessions.clear();
    await Promise.all(all.map((s) => s.stop()));
  }

  private turnRequest(p: Params, m: string, sessionId: string | null, documentTitle: string): TurnRequest {
    const message = requiredString(p, m, "message");
    if (message.trim() === "" && !optionalArray(p, m, "attachments")?.length) throw invalidParams("The message is empty.");
    return {
      sessionId,
      message,
      model: optionalString(p, m, "model") || DEFAULT_MODEL,
      folder: optionalString(p, m, "user_provided_directory"),
      attachments: optionalArray(p, m, "attachments"),
      mode: optionalString(p, m, "permission_mode"),
      documentTitle,
    };
  }

  private takePrepared(req: TurnRequest): AgentSession | null {
    const p = this.prepared;
    if (!p || req.sessionId !== null) return null;
    if (p.session.isEnded || p.documentTitle !== (req.documentTitle || "Untitled") || p.folder !== req.folder) {
      this.dropPrepared();
      return null;
    }
    clearTimeout(p.idle);
    this.prepared = null;
    attachmentBlocks(req.attachments);
    this.sessions.set(p.session.id, p.session);
    this.started.add(p.session.id);
    log(`session ${p.session.id}: taking the prepared Claude Code`);
    return p.session;
  }

  private dropPrepared(): void {
    const p = this.prepared;
    if (!p) return;
    this.prepared = null;
    clearTimeout(p.idle);
    void p.session.stop();
  }

  private open(req: TurnRequest): AgentSession {
    const session = this.create(req);
    this.sessions.set(session.id, session);
    this.started.add(session.id);
    return session;
  }

  private create(req: TurnRequest): AgentSession {
    requireCli(this.config);
    const isNew = req.sessionId === null;
    const id = req.sessionId ?? randomUUID();
    attachmentBlocks(req.attachments); // reject bad attachments before anything is created
    const cwd = workingFolder(req.folder, id, this.config.workspacesRoot);
    const session = new AgentSession(
      { id, isNew, cwd, userChoseFolder: Boolean(req.folder), documentTitle: req.documentTitle || "Untitled", model: req.model, mode: normalizeMode(req.mode) },
      {
        config: this.config,
        writer: this.writer,
        bridge: this.bridge,
        connection: this.connection,
        onEnded: (ended) => {
          if (this.sessions.get(ended) === session) this.sessions.delete(ended);
        },
      },
    );
    log(`session ${id}: ${isNew ? "new" : "taking up again"} in ${cwd}`);
    session.start();
    return session;
  }

  private startTurn(session: AgentSession, req: TurnRequest, callbacks: Parameters<AgentSession["send"]>[4]): void {
    session.send(req.message, attachmentBlocks(req.attachments), req.model, normalizeMode(req.mode), callbacks);
  }

  private live(id: string): AgentSession {
    const s = this.sessions.get(id);
    if (!s) throw invalidParams(`Session ${id} not found`);
    return s;
  }

  private unattributedError(sessionId: string, message: string): void {
    log(`session ${sessionId}: ${message}`);
    this.writer.send({ jsonrpc: "2.0", error: { code: RpcCode.agentError, message }, id: null });
  }
}
