import { useEffect } from "react";
import { useConnection } from "../agentconnect";
import { useChatPanelActions } from "./ChatPanelProvider";

/** The app menu's "Connect the Agent…" opens the chat panel, where the card is. */
export function OpenPanelOnRequest() {
  const [, snap] = useConnection();
  const { setChatPanelExpanded } = useChatPanelActions();
  useEffect(() => {
    if (snap.open) setChatPanelExpanded(true);
  }, [snap.open, setChatPanelExpanded]);
  return null;
}
