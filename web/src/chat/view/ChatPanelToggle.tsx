import { isDesktop } from "../../platform/desktop";
import { useChatPanel } from "./ChatPanelProvider";
import { composerFocus } from "../model/composerFocus";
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
      onClick={(e) => {
        // detail 0: Enter or Space. A keyboard user who opens the panel means to write in it.
        if (e.detail === 0 && !isChatPanelExpanded) composerFocus.request();
        else composerFocus.cancel();
        toggleChatPanel();
      }}
    >
      <Icon name="chat" size={17} />
    </button>
  );
}
