import { useEffect } from "react";
import { useConnection } from "../../agentconnect/view";
import { useChatPanelActions } from "../../chat/view/ChatPanelProvider";
import { usePageShown } from "../../ui/pageShown";

/** The app menu's "Connect the Agent…" opens the chat panel, where the card is. */
export function OpenPanelOnRequest() {
  const [, snap] = useConnection();
  const { setChatPanelExpanded } = useChatPanelActions();
  // Only the page on screen answers; pages kept behind it keep their own state.
  const shown = usePageShown();
  useEffect(() => {
    if (snap.open && shown) setChatPanelExpanded(true);
  }, [snap.open, shown, setChatPanelExpanded]);
  return null;
}
