// The controller of one conversation: sends, follows the session's events, runs
// the agent's document tools in the open editor, and hands the session to the
// background executor when the view goes away.
import { useCallback, useEffect, useRef, useState } from "react";
import * as Y from "yjs";
import { DocumentAccessor, errorText, fail, type EditorViewLike, type OperationContext, type ToolResult } from "../agent";
import { bareToolName, type ChatEvent, type ChatMessageRecord, type ChatThreadRecord, type FileAttachment, newMessageId, type PermissionMode } from "../chat";
import { useBackgroundToolExecutor } from "../chat/BackgroundToolExecutor";
import type { ChatStore } from "../chat/chatStore";
import { useChatMessages } from "../chat/ChatMessagesProvider";
import { useLLMMessage } from "../chat/LLMMessageProvider";
import { executeDocumentTool } from "../chat/toolExecution";
import { readModel, readPermissionMode, writeModel, writePermissionMode } from "../chat-ui/preferences";
import { nextFrame } from "../chat-ui/nextFrame";
import { replyInProgress } from "../chat-ui/replay";
import { beginTurn, saveCheckpoint, takeRejectionNote } from "../review";

export const RESPONSE_TIMEOUT_MS = 60_000;
export const TIMEOUT_TEXT = "Response timeout - the assistant may have stopped responding";

export interface ChatThreadInputs {
  documentPublicId: string;
  documentTitle: string;
  documentEmojiIcon: string;
  userPublicID: string;
  getDocumentView: () => EditorViewLike | null;
  getYDoc: () => Y.Doc | null;
  onEmojiChange: (emoji: string) => void | Promise<void>;
  initialThread: ChatThreadRecord | null;
  onExit: () => void;
  onDelete: () => void;
  store: ChatStore;
}

interface FailedSend {
  text: string;
  attachments?: FileAttachment[];
  messageId: string;
}

export function useChatThread(p: ChatThreadInputs) {
  const hub = useLLMMessage();
  const background = useBackgroundToolExecutor();
  const chat = useChatMessages();
  const { store } = p;

  const [sessionId, setSessionIdState] = useState<string | null>(p.initialThread?.sessionId ?? null);
  const [loading, setLoading] = useState(false);
  const [error, setError] = useState<string | null>(null);
  const [pendingToolIds, setPendingToolIds] = useState<ReadonlySet<string>>(new Set());
  const [model, setModelState] = useState(() => readModel());
  const [permissionMode, setPermissionModeState] = useState<PermissionMode>(() => readPermissionMode());
  const [directory, setDirectory] = useState<string | null>(
    () => p.initialThread?.directory ?? store.readLastChatDirectory(p.documentPublicId),
  );
  const [title, setTitle] = useState<string | null>(p.initialThread?.title ?? null);
  const [historyLoading, setHistoryLoading] = useState(!!p.initialThread);
  const [startTime, setStartTime] = useState<number | null>(null);
  const [elapsed, setElapsed] = useState(0);
  const [failed, setFailed] = useState<FailedSend | null>(null);

  // Event handlers and the unmount hand-over read the latest values through refs.
  const live = useRef({ p, sessionId, title, directory, model, permissionMode, loading, startTime });
  live.current = { p, sessionId, title, directory, model, permissionMode, loading, startTime };
  const sessionRef = useRef<string | null>(sessionId);
  const saved = useRef(false);
  const deleted = useRef(false);
  const unmounted = useRef(false);
  const ignoreUntilDone = useRef(false);
  const cancelBeforeStart = useRef(false);
  const pendingRef = useRef<Set<string>>(new Set());
  const timer = useRef<ReturnType<typeof setTimeout> | null>(null);
  // A reply taken back from the background has no known start: no elapsed time is claimed for it.
  const startKnown = useRef(true);

  const setSessionId = (id: string | null) => {
    sessionRef.current = id;
    setSessionIdState(id);
  };
  const setPending = (next: Set<string>) => {
    pendingRef.current = next;
    setPendingToolIds(next);
  };

  const stopTimer = useCallback(() => {
    if (timer.current) clearTimeout(timer.current);
    timer.current = null;
  }, []);

  const restartTimer = useCallback(() => {
    stopTimer();
    timer.current = setTimeout(function fire() {
      // A tool still running is progress, not silence: wait for it.
      if (pendingRef.current.size > 0) {
        timer.current = setTimeout(fire, RESPONSE_TIMEOUT_MS);
        return;
      }
      timer.current = null;
      console.warn("[ChatThread] Message timeout - resetting loading state");
      setLoading(false);
      setStartTime(null);
      setError(TIMEOUT_TEXT);
    }, RESPONSE_TIMEOUT_MS);
  }, [stopTimer]);

  const endReply = useCallback(() => {
    setLoading(false);
    setStartTime(null);
    setPending(new Set());
  }, []);

  // ---- mount: take a saved thread back from the background -------------------
  useEffect(() => {
    const t = p.initialThread;
    if (!t) return;
    background.unregisterBackgroundSession(t.sessionId);
    // What streamed since the last stored point is only in the hub's buffer:
    // keep it on screen before the buffer goes.
    const replay: ChatEvent[] = [];
    hub.subscribe(t.sessionId, (e) => replay.push(e))();
    const running = replyInProgress(replay);
    hub.clearEventBuffer(t.sessionId);
    store.writeLastChatSession(p.documentPublicId, t.sessionId);
    let cancelled = false;
    const cancelFrame = nextFrame(() => {
      void store.loadChatMessages(t.sessionId).then((list) => {
        if (cancelled) return;
        chat.setMessages(list);
        saved.current = list.length > 0 || running !== null;
        if (running) {
          chat.setStreamingContent(running.text);
          setPending(new Set(running.pendingToolIds));
          setLoading(true);
          startKnown.current = false;
          setStartTime(Date.now());
          restartTimer();
        }
        setHistoryLoading(false);
      });
    });
    return () => {
      cancelled = true;
      cancelFrame();
    };
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, []);

  useEffect(() => {
    if (directory) store.writeLastChatDirectory(p.documentPublicId, directory);
  }, [directory, p.documentPublicId, store]);

  // ---- unmount: the agent may still be working ------------------------------
  const handOver = (id: string) => {
    const { p: inputs, directory: dir } = live.current;
    background.registerBackgroundSession({
      sessionId: id,
      documentPublicId: inputs.documentPublicId,
      documentTitle: inputs.documentTitle,
      documentEmojiIcon: inputs.documentEmojiIcon,
      userPublicID: inputs.userPublicID,
      directory: dir,
    });
  };
  useEffect(
    () => () => {
      unmounted.current = true;
      stopTimer();
      const id = sessionRef.current;
      if (id && saved.current && !deleted.current) handOver(id);
    },
    // eslint-disable-next-line react-hooks/exhaustive-deps
    [],
  );

  // ---- elapsed ticker --------------------------------------------------------
  useEffect(() => {
    if (!loading || startTime === null) return;
    setElapsed((Date.now() - startTime) / 1000);
    const id = setInterval(() => setElapsed((Date.now() - startTime) / 1000), 100);
    return () => clearInterval(id);
  }, [loading, startTime]);

  // ---- foreground tool execution --------------------------------------------
  const runTool = useCallback(async (toolName: string, input: Record<string, unknown>, requestId?: string): Promise<ToolResult> => {
    const inputs = live.current.p;
    const bare = bareToolName(toolName);
    const view = inputs.getDocumentView();
    const session = {
      documentPublicId: inputs.documentPublicId,
      documentTitle: inputs.documentTitle,
      documentEmojiIcon: inputs.documentEmojiIcon,
      userPublicID: inputs.userPublicID,
    };
    const changeEmoji = async (emoji: string) => {
      await inputs.onEmojiChange(emoji);
    };
    let ctx: OperationContext;
    if (view) {
      const ydoc = inputs.getYDoc();
      if (!ydoc) return fail("Editor view not available");
      ctx = { target: { mode: "view", view, ydoc }, session, changeEmoji };
    } else if (bare === "upload_image") {
      // The upload needs only the document's id, not the editor.
      const ydoc = inputs.getYDoc();
      ctx = { target: { mode: "headless", accessor: new DocumentAccessor(ydoc ?? new Y.Doc()) }, session, changeEmoji };
    } else {
      return fail("Editor view not available");
    }
    return executeDocumentTool(toolName, input, ctx, sessionRef.current ? { chatSessionId: sessionRef.current, toolUseId: requestId } : undefined);
  }, []);

  const toolEntry = (e: { requestId: string; toolName: string; toolInput: Record<string, unknown> }): ChatMessageRecord => ({
    id: e.requestId,
    role: "assistant",
    type: "tool_use",
    toolName: e.toolName,
    toolUseId: e.requestId,
    toolInput: e.toolInput,
  });

  const handleToolRequest = useCallback(
    async (id: string, e: Extract<ChatEvent, { type: "toolRequest" }>) => {
      const bare = bareToolName(e.toolName);
      console.log("[ChatThread] Tool request received:", bare, e.requestId);
      const entry = toolEntry(e);
      chat.upsertMessage(entry);
      setPending(new Set(pendingRef.current).add(e.requestId));
      let result: ToolResult;
      try {
        result = await runTool(e.toolName, e.toolInput, e.requestId);
      } catch (err) {
        result = fail(errorText(err));
      }
      const next = new Set(pendingRef.current);
      next.delete(e.requestId);
      setPending(next);
      const toolError = !result.success && result.error ? result.error : undefined;
      const answered: ChatMessageRecord = { ...entry, toolResult: result, ...(toolError ? { toolError } : {}) };
      chat.upsertMessage(answered);
      const list = store.readChatMessages(id);
      const at = list.findIndex((m) => m.id === e.requestId);
      if (at >= 0) {
        list[at] = { ...list[at], toolResult: result, ...(toolError ? { toolError } : {}) };
        store.writeChatMessages(id, list);
      }
      try {
        await hub.submitToolResult({ sessionId: id, requestId: e.requestId, result });
      } catch (err) {
        console.error("[ChatThread] Failed to submit tool result:", err);
      }
    },
    // eslint-disable-next-line react-hooks/exhaustive-deps
    [runTool],
  );

  // ---- subscription ----------------------------------------------------------
  useEffect(() => {
    if (!sessionId) return;
    const id = sessionId;
    return hub.subscribe(id, (e) => {
      if (ignoreUntilDone.current) {
        if (e.type === "streamChunk" && e.done) ignoreUntilDone.current = false;
        return;
      }
      switch (e.type) {
        case "streamChunk": {
          if (e.done) {
            stopTimer();
            const text = chat.streamingContentRef.current;
            if (text) {
              const started = live.current.startTime;
              chat.upsertMessage({
                id: newMessageId(),
                role: "assistant",
                content: text,
                ...(started !== null && startKnown.current ? { elapsedTime: (Date.now() - started) / 1000 } : {}),
              });
            }
            chat.setStreamingContent("");
            endReply();
            return;
          }
          if (live.current.loading) restartTimer();
          if (e.chunk === "") return;
          chat.setStreamingContent((s) => s + e.chunk);
          if (pendingRef.current.size > 0) setPending(new Set());
          return;
        }
        case "toolRequest": {
          if (!hub.claimToolRequest(e.requestId)) return;
          restartTimer();
          void handleToolRequest(id, e);
          return;
        }
        case "toolUse": {
          restartTimer();
          chat.upsertMessage(toolEntry(e));
          setPending(new Set(pendingRef.current).add(e.requestId));
          return;
        }
        case "error": {
          stopTimer();
          setError(e.error);
          endReply();
          return;
        }
        case "titleGenerated": {
          if (live.current.loading) restartTimer();
          setTitle(e.title);
          const now = Date.now();
          store.saveChatThread(live.current.p.documentPublicId, {
            sessionId: id,
            title: e.title,
            directory: live.current.directory,
            lastMessageTime: now,
            createdAt: now,
          });
          saved.current = true;
          return;
        }
      }
    });
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [sessionId]);

  // ---- send ------------------------------------------------------------------
  const send = useCallback(
    async (text: string, attachments?: FileAttachment[]) => {
      const cur = live.current;
      const inputs = cur.p;
      ignoreUntilDone.current = false;
      cancelBeforeStart.current = false;
      setFailed(null);
      const userMessage: ChatMessageRecord = { id: newMessageId(), role: "user", content: text, ...(attachments ? { attachments } : {}) };
      chat.upsertMessage(userMessage);
      // The document as it is before this turn's edits (read now, stored later).
      const beforeTurn = inputs.getYDoc();
      if (beforeTurn) void saveCheckpoint(inputs.documentPublicId, userMessage.id, beforeTurn).catch((err) => console.warn("[ChatThread] Could not keep a checkpoint:", err));
      setLoading(true);
      setError(null);
      chat.setStreamingContent("");
      setPending(new Set());
      const started = Date.now();
      startKnown.current = true;
      setStartTime(started);
      setElapsed(0);
      restartTimer();
      const common = {
        message: text,
        model: cur.model,
        userProvidedDirectory: cur.directory,
        attachments,
        permissionMode: cur.permissionMode,
      };
      const existing = sessionRef.current;
      let id = existing;
      if (!id) {
        try {
          id = await hub.startSession({ documentPublicId: inputs.documentPublicId, documentTitle: inputs.documentTitle, userMessage, ...common });
        } catch (err) {
          stopTimer();
          setError(`Failed to start chat session: ${errorText(err)}`);
          setLoading(false);
          setStartTime(null);
          setFailed({ text, attachments, messageId: userMessage.id });
          return;
        }
        if (cancelBeforeStart.current) {
          // The user cancelled while the session was starting: stop its reply now.
          ignoreUntilDone.current = true;
          void hub.cancelRequest(id).catch(() => {});
        }
        setSessionId(id);
      }
      beginTurn(id, userMessage.id);
      // The agent hears of the edits the user rejected since its last turn.
      const note = existing && beforeTurn ? takeRejectionNote(beforeTurn, id) : "";
      const told = note ? { ...common, message: note + text } : common;
      if (!saved.current) {
        saved.current = true;
        const now = Date.now();
        store.saveChatThread(inputs.documentPublicId, { sessionId: id, title: live.current.title, directory: cur.directory, lastMessageTime: now, createdAt: now });
        if (!unmounted.current) store.writeLastChatSession(inputs.documentPublicId, id);
      }
      if (!existing) {
        if (cancelBeforeStart.current) appendStored(id, cancelEntries(""));
        // The view closed while the session was starting: its work goes on in the background.
        if (unmounted.current && !deleted.current) handOver(id);
        return;
      }
      appendStored(id, [userMessage]);
      try {
        await hub.sendMessage({ sessionId: id, ...told });
      } catch (first) {
        // The shell or its agent process lost the session (a restart, a crash):
        // take it up again under the same id, which also restarts the agent.
        try {
          await hub.startSession({ documentPublicId: inputs.documentPublicId, documentTitle: inputs.documentTitle, sessionId: id, ...told });
        } catch (err) {
          console.error("[ChatThread] Failed to send message:", err);
          stopTimer();
          setError(`Failed to send message: ${errorText(/session.*not found/i.test(errorText(first)) ? err : first)}`);
          setLoading(false);
          setStartTime(null);
          setFailed({ text, attachments, messageId: userMessage.id });
        }
      }
    },
    // eslint-disable-next-line react-hooks/exhaustive-deps
    [],
  );

  function appendStored(id: string, entries: ChatMessageRecord[]) {
    const list = store.readChatMessages(id);
    for (const m of entries) if (!list.some((x) => x.id === m.id)) list.push(m);
    store.writeChatMessages(id, list);
  }

  function cancelEntries(streamed: string): ChatMessageRecord[] {
    const out: ChatMessageRecord[] = [];
    if (streamed) out.push({ id: newMessageId("msg-partial-"), role: "assistant", content: streamed, cancelled: true });
    out.push({ id: newMessageId("msg-cancelled-"), role: "assistant", content: "Request cancelled", cancelled: true });
    return out;
  }

  // ---- cancel ----------------------------------------------------------------
  const cancel = useCallback(() => {
    const id = sessionRef.current;
    ignoreUntilDone.current = true;
    stopTimer();
    const entries = cancelEntries(chat.streamingContentRef.current);
    for (const m of entries) chat.upsertMessage(m);
    chat.setStreamingContent("");
    endReply();
    if (!id) {
      // Still starting: the session's reply is cancelled as soon as its id is known.
      cancelBeforeStart.current = true;
      return;
    }
    appendStored(id, entries);
    void hub.cancelRequest(id).catch(() => {});
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, []);

  // ---- retry: the failed message goes again, its text never lost --------------
  const retry = useCallback(() => {
    const f = failed;
    setError(null);
    if (!f) return;
    setFailed(null);
    const id = sessionRef.current;
    chat.setMessages(chat.messages.filter((m) => m.id !== f.messageId));
    if (id) {
      const list = store.readChatMessages(id);
      store.writeChatMessages(id, list.filter((m) => m.id !== f.messageId));
    }
    void send(f.text, f.attachments);
  }, [failed, chat, send, store]);

  // ---- exit and delete -------------------------------------------------------
  const exit = useCallback(() => {
    stopTimer();
    const { p: inputs, sessionId: id, title: t, directory: dir } = live.current;
    if (id && chat.messages.length > 0) {
      const now = Date.now();
      store.saveChatThread(inputs.documentPublicId, { sessionId: id, title: t, directory: dir, lastMessageTime: now, createdAt: now });
    } else if (id) {
      store.deleteChatThread(inputs.documentPublicId, id);
      saved.current = false;
    }
    store.writeLastChatSession(inputs.documentPublicId, null);
    inputs.onExit();
  }, [chat.messages, stopTimer, store]);

  const remove = useCallback(async () => {
    stopTimer();
    const { p: inputs, sessionId: id } = live.current;
    // A deleted thread's session ends here; it never goes on in the background.
    deleted.current = true;
    if (id) {
      background.unregisterBackgroundSession(id);
      store.deleteChatThread(inputs.documentPublicId, id);
      try {
        await hub.stopSession(id);
      } catch {
        /* the session may already be gone */
      }
    }
    store.writeLastChatSession(inputs.documentPublicId, null);
    inputs.onDelete();
  }, [background, hub, stopTimer, store]);

  const setModel = useCallback((id: string) => {
    setModelState(id);
    writeModel(id);
  }, []);
  const setPermissionMode = useCallback((mode: PermissionMode) => {
    setPermissionModeState(mode);
    writePermissionMode(mode);
  }, []);

  return {
    sessionId,
    loading,
    error,
    pendingToolIds,
    model,
    permissionMode,
    directory,
    title,
    historyLoading,
    elapsed,
    failed,
    messages: chat.messages,
    streamingContent: chat.streamingContent,
    send,
    cancel,
    retry,
    exit,
    remove,
    setModel,
    setPermissionMode,
    setDirectory,
  };
}
