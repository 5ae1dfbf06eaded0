import { isDesktop } from "../platform/desktop";
import { useChatPanel } from "./ChatPanelProvider";
import { Icon } from "./Icon";

/** The document header's chat button; the chat exists only in the desktop shell. */
export function ChatPanelToggle() {
  const { isChatPanelExpanded, toggleChatPanel } = useChatPanel();
  if (!isDesktop()) return null;
  const label = isChatPanelExpanded ? "Close chat panel" : "Open chat panel";
  return (
    <button
      type="button"
      className={`chat-panel-toggle ${isChatPanelExpanded ? "chat-panel-toggle-on" : ""}`}
      title={label}
      aria-label={label}
      aria-pressed={isChatPanelExpanded}
      onClick={toggleChatPanel}
    >
      <Icon name="chat" size={17} />
    </button>
  );
}
