export { ConnectAgentSlot } from "./ConnectAgentSlot";
export { ConnectAgentButton } from "./ConnectAgentButton";
export { OpenPanelOnRequest } from "./OpenPanelOnRequest";
