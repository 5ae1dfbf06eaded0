import { createContext, type ReactNode, useContext, useEffect, useState } from "react";
import { invoke, isDesktopShell, listen } from "../../platform/bridge";
import { ChatStorageNotice } from "./ChatStorageNotice";
import { ChatHub } from "../model/chatHub";

const ChatHubContext = createContext<ChatHub | null>(null);

/** The window's chat hub: one per window, for the window's whole life. */
export function ChatHubProvider({ children, hub: given }: { children: ReactNode; hub?: ChatHub }) {
  const [hub] = useState(() => given ?? new ChatHub({ desktop: isDesktopShell(), invoke: (name, args) => invoke(name, args) }));
  useEffect(() => hub.connect((event, handler) => listen(event, handler)), [hub]);
  return (
    <ChatHubContext.Provider value={hub}>
      {children}
      <ChatStorageNotice />
    </ChatHubContext.Provider>
  );
}

export function useChatHub(): ChatHub {
  const hub = useContext(ChatHubContext);
  if (!hub) throw new Error("useChatHub must be used within a ChatHubProvider");
  return hub;
}
