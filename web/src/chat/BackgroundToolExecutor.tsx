import { createContext, type ReactNode, useContext, useEffect, useMemo, useRef, useState } from "react";
import { DocumentManagerRegistryContext } from "../documents/view/DocumentManagerRegistryProvider";
import { installBackgroundChatHelper } from "./consoleHelpers";
import { BackgroundExecutor, type BackgroundExecutorDeps, type RegistryLike } from "./backgroundExecutor";
import { defaultExecutorServices } from "./executorServices";
import { useLLMMessage } from "./LLMMessageProvider";
import { onPageHide } from "./pageHide";
import type { ThreadController } from "./threadController";
import type { ThreadInputs, ThreadView } from "./threadTypes";
import type { BackgroundSession } from "./types";

export interface BackgroundToolExecutorApi {
  registerBackgroundSession(session: BackgroundSession): void;
  unregisterBackgroundSession(sessionId: string): void;
  isBackgrounded(sessionId: string): boolean;
  /** The controller of a thread a view shows: its session's own while that goes on. */
  openThread(inputs: ThreadInputs, view: ThreadView): ThreadController;
}

const BackgroundToolExecutorContext = createContext<BackgroundToolExecutorApi | null>(null);

/** Carries out document tool requests of chat sessions whose thread is not on screen. */
export function BackgroundToolExecutor({
  children,
  services,
}: {
  children: ReactNode;
  /** Overrides for tests; the running interface uses the real editors, store and service. */
  services?: Partial<Omit<BackgroundExecutorDeps, "hub" | "registry">>;
}) {
  const hub = useLLMMessage();
  const registry = useContext(DocumentManagerRegistryContext);
  // Always the registry of the latest render: it is replaced when the sign-in changes.
  const registryRef = useRef<RegistryLike | null>(registry);
  registryRef.current = registry;
  const [executor] = useState(
    () => new BackgroundExecutor({ ...defaultExecutorServices(), onPageHide, ...services, hub, registry: () => registryRef.current }),
  );
  useEffect(() => () => executor.destroy(), [executor]);
  const api = useMemo<BackgroundToolExecutorApi>(
    () => ({
      registerBackgroundSession: (s) => executor.register(s),
      unregisterBackgroundSession: (id) => executor.unregister(id),
      isBackgrounded: (id) => executor.isBackgrounded(id),
      openThread: (inputs, view) => executor.open(inputs, view),
    }),
    [executor],
  );
  useEffect(() => installBackgroundChatHelper(api), [api]);
  return <BackgroundToolExecutorContext.Provider value={api}>{children}</BackgroundToolExecutorContext.Provider>;
}

export function useBackgroundToolExecutor(): BackgroundToolExecutorApi {
  const api = useContext(BackgroundToolExecutorContext);
  if (!api) throw new Error("useBackgroundToolExecutor must be used within a BackgroundToolExecutor");
  return api;
}
