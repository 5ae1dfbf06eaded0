import { useCallback, useEffect, useSyncExternalStore } from "react";
import { ConnectAgentButton, ConnectAgentSlot } from "../../agentconnect/view";
import { useAuth } from "../../auth/view/AuthProvider";
import { changeDocumentEmoji } from "../../chat/model/documentEmoji";
import { registerDocumentEmojiHandler } from "../../chat/model/openEditors";
import { ChatPanel } from "../../chat/view/ChatPanel";
import { ChatPanelFrame } from "../../chat/view/ChatPanelFrame";
import { type ChatSlots, ChatSlotsProvider } from "../../chat/view/ChatSlots";
import { reviewInChat } from "../reviewInChat";
import { useDocumentManager } from "../../documents/view/DocumentManagerProvider";
import { useDocumentState } from "../../documents/view/DocumentProvider";
import { getOpenEditorView, onOpenEditorViewsChange } from "../../editor/viewRegistry";
import { isDesktop } from "../../platform/desktop";
import { OpenPanelOnRequest } from "./OpenPanelOnRequest";

// The agent connection's card and button, where the chat panel leaves room for them.
const CHAT_SLOTS: ChatSlots = { ConnectAgentSlot, ConnectAgentButton, ...reviewInChat };

/** The chat panel of the document page: desktop only, once the user and the document are there. */
export function DocumentChatPanel() {
  const { publicID, document: record, updateDocumentMetadata } = useDocumentState();
  const { documentManager, isLoading, error } = useDocumentManager();
  const { user } = useAuth();
  // The document is usable once its manager has loaded the shared state.
  const ready = !!documentManager && !isLoading && !error;

  const emoji = record?.emojiIcon ?? "";
  const onEmojiChange = useCallback(
    (next: string) => changeDocumentEmoji(publicID, next, emoji, (e) => updateDocumentMetadata({ emojiIcon: e })),
    [publicID, emoji, updateDocumentMetadata],
  );
  // A session of this document running in the background sets the emoji the same way.
  useEffect(() => registerDocumentEmojiHandler(publicID, onEmojiChange), [publicID, onEmojiChange]);
  const getDocumentView = useCallback(() => getOpenEditorView(publicID), [publicID]);
  // The conversation shows once the page's editor exists: its tools edit through it.
  const hasView = useSyncExternalStore(onOpenEditorViewsChange, () => getDocumentView() !== null);
  const getYDoc = useCallback(() => documentManager?.getYDoc() ?? null, [documentManager]);

  if (!isDesktop()) return null;
  const show = ready && hasView && user && record;
  return (
    <ChatSlotsProvider slots={CHAT_SLOTS}>
      <ChatPanelFrame>
        <OpenPanelOnRequest />
        {show ? (
          <ChatPanel
            documentPublicId={publicID}
            documentTitle={record.title}
            documentEmojiIcon={emoji}
            userPublicID={user.wosId || "local-user"}
            getDocumentView={getDocumentView}
            getYDoc={getYDoc}
            onEmojiChange={onEmojiChange}
          />
        ) : (
          <div className="chat-panel-placeholder" />
        )}
      </ChatPanelFrame>
    </ChatSlotsProvider>
  );
}
