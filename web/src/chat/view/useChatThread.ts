// Binds the thread's ThreadController to the view: attached while the view
// shows it, carrying on without it when the view goes. Everything a turn does
// lives in the controller.
import { useCallback, useEffect, useState, useSyncExternalStore } from "react";
import type * as Y from "yjs";
import type { EditorViewLike } from "../../agent";
import type { FileAttachment, PermissionMode, ChatThreadRecord } from "../model/types";
import { useBackgroundToolExecutor } from "./BackgroundToolExecutor";
import type { ChatStore } from "../model/chatStore";
import { readModel, readPermissionMode, writeModel, writePermissionMode } from "../model/preferences";

export { RESPONSE_TIMEOUT_MS, TIMEOUT_TEXT } from "../model/threadController";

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
  const background = useBackgroundToolExecutor();
  // The session's own controller if it is still going (its reply, its tools),
  // else a new one; it outlives this view when the session goes on.
  const [controller] = useState(() =>
    background.openThread(p, {
      editor: () => {
        const view = p.getDocumentView();
        const ydoc = view ? p.getYDoc() : null;
        return view && ydoc ? { view, ydoc, changeEmoji: async (emoji: string) => void (await p.onEmojiChange(emoji)) } : null;
      },
    }),
  );
  useEffect(() => () => controller.detach(), [controller]);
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
