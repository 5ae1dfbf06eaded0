import { createContext, type ReactNode, useContext, useEffect, useState } from "react";
import { invoke, isDesktopShell, listen } from "../../platform/bridge";
import { ChatStorageNotice } from "./ChatStorageNotice";
import { ChatHub, type LLMMessageApi } from "../model/hub";

const LLMMessageContext = createContext<ChatHub | null>(null);

/** The window's chat hub: one per window, for the window's whole life. */
export function LLMMessageProvider({ children, hub: given }: { children: ReactNode; hub?: ChatHub }) {
  const [hub] = useState(() => given ?? new ChatHub({ desktop: isDesktopShell(), invoke: (name, args) => invoke(name, args) }));
  useEffect(() => hub.connect((event, handler) => listen(event, handler)), [hub]);
  return (
    <LLMMessageContext.Provider value={hub}>
      {children}
      <ChatStorageNotice />
    </LLMMessageContext.Provider>
  );
}

export function useLLMMessage(): LLMMessageApi & Pick<ChatHub, "claimToolRequest"> {
  const hub = useContext(LLMMessageContext);
  if (!hub) throw new Error("useLLMMessage must be used within an LLMMessageProvider");
  return hub;
}
