export { ConnectAgentSlot } from "./ConnectAgentSlot";
export { ConnectAgentButton } from "./ConnectAgentButton";
export { useConnection } from "./useConnection";
