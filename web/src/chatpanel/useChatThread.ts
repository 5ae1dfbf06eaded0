// Binds one ThreadController to the view: created with the view, handed to the
// background when the view goes. Everything a turn does lives in the controller.
import { useCallback, useEffect, useState, useSyncExternalStore } from "react";
import type * as Y from "yjs";
import type { EditorViewLike } from "../agent";
import type { FileAttachment, PermissionMode, ChatThreadRecord } from "../chat";
import { useBackgroundToolExecutor } from "../chat/BackgroundToolExecutor";
import type { ChatStore } from "../chat/chatStore";
import { useLLMMessage } from "../chat/LLMMessageProvider";
import { onPageHide } from "../chat/pageHide";
import { ThreadController } from "../chat/threadController";
import { DocumentHold } from "../chat/toolRunner";
import { nextFrame } from "../chat-ui/nextFrame";
import { readModel, readPermissionMode, writeModel, writePermissionMode } from "../chat-ui/preferences";
import { beginTurn, rejectionNote, saveCheckpoint } from "../review";

export { RESPONSE_TIMEOUT_MS, TIMEOUT_TEXT } from "../chat/threadController";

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

export function useChatThread(p: ChatThreadInputs) {
  const hub = useLLMMessage();
  const background = useBackgroundToolExecutor();
  const [controller] = useState(() => {
    const hold = new DocumentHold(p.documentPublicId);
    const session = (sessionId: string) => ({ sessionId, documentPublicId: p.documentPublicId, documentTitle: p.documentTitle, documentEmojiIcon: p.documentEmojiIcon, userPublicID: p.userPublicID });
    return new ThreadController(
      {
        hub,
        background: { register: (s) => background.registerBackgroundSession(s), unregister: (id) => background.unregisterBackgroundSession(id) },
        store: p.store,
        runTool: (sessionId, requestId, toolName, input) => {
          const view = p.getDocumentView();
          const ydoc = view ? p.getYDoc() : null;
          const editor = view && ydoc ? { view, ydoc, changeEmoji: async (emoji: string) => void (await p.onEmojiChange(emoji)) } : null;
          return background.runTool(session(sessionId), { requestId, toolName, input }, hold, editor);
        },
        review: { beginTurn, saveCheckpoint: (d, t, y) => saveCheckpoint(d, t, y), rejectionNote },
        nextFrame,
        onPageHide,
      },
      p,
    );
  });
  useEffect(() => () => controller.dispose(), [controller]);
  const t = useSyncExternalStore(controller.subscribe, controller.snapshot);

  const [model, setModelState] = useState(() => readModel());
  const [permissionMode, setPermissionModeState] = useState<PermissionMode>(() => readPermissionMode());
  const [elapsed, setElapsed] = useState(0);

  useEffect(() => {
    if (!t.loading || t.startTime === null) return;
    const start = t.startTime;
    setElapsed((Date.now() - start) / 1000);
    const id = setInterval(() => setElapsed((Date.now() - start) / 1000), 100);
    return () => clearInterval(id);
  }, [t.loading, t.startTime]);

  const options = { model, permissionMode };
  const send = (text: string, attachments?: FileAttachment[]) => controller.send(text, attachments, options);
  const retry = () => controller.retry(options);
  const exit = () => {
    controller.exit();
    p.onExit();
  };
  const remove = async () => {
    await controller.remove();
    p.onDelete();
  };
  const setModel = useCallback((id: string) => {
    setModelState(id);
    writeModel(id);
  }, []);
  const setPermissionMode = useCallback((mode: PermissionMode) => {
    setPermissionModeState(mode);
    writePermissionMode(mode);
  }, []);

  return {
    ...t,
    elapsed,
    model,
    permissionMode,
    send,
    cancel: () => controller.cancel(),
    retry,
    exit,
    remove,
    setModel,
    setPermissionMode,
    setDirectory: (d: string | null) => controller.setDirectory(d),
  };
}
