import { createContext, type ReactNode, useContext, useEffect, useState } from "react";
import { AuthContext } from "../../auth/view/AuthProvider";
import type { DocumentManager } from "../../sync/DocumentManager";
import { useDocumentManagerRegistry } from "./DocumentManagerRegistryProvider";

interface DocumentManagerValue {
  documentManager: DocumentManager | null;
  isLoading: boolean;
  error: Error | null;
  is400Error: boolean;
  isLocalDocument: boolean;
}

const DocumentManagerContext = createContext<DocumentManagerValue | null>(null);

function valueOf(manager: DocumentManager): DocumentManagerValue {
  const state = manager.getState();
  return {
    documentManager: manager,
    isLoading: state.isLoading,
    error: state.error,
    is400Error: state.is400Error,
    isLocalDocument: state.isLocalDocument,
  };
}

const LOADING: DocumentManagerValue = {
  documentManager: null,
  isLoading: true,
  error: null,
  is400Error: false,
  isLocalDocument: false,
};

export function DocumentManagerProvider({ publicID, enableWebSocket = true, children }: { publicID: string; enableWebSocket?: boolean; children: ReactNode }) {
  const registry = useDocumentManagerRegistry();
  const [value, setValue] = useState<DocumentManagerValue>(LOADING);
  // The registry decides once, at acquisition, whether a manager may talk to the
  // service. A cloud document restored in a tab at start-up would otherwise be
  // acquired while the session check is still running and stay local for good.
  const sessionPending = useContext(AuthContext)?.isLoading ?? false;

  useEffect(() => {
    if (sessionPending) return;
    const manager = registry.acquire(publicID, { enableWebSocket });
    let live = true;
    const refresh = () => {
      if (live) setValue(valueOf(manager));
    };
    manager.on("state-change", refresh);
    refresh();
    registry
      .ensureInitialized(publicID)
      .catch((error: unknown) => console.error("[DocumentManagerProvider] initialisation failed", error))
      .finally(refresh);
    return () => {
      live = false;
      manager.off("state-change", refresh);
      registry.release(publicID);
    };
  }, [registry, publicID, enableWebSocket, sessionPending]);

  return <DocumentManagerContext.Provider value={value}>{children}</DocumentManagerContext.Provider>;
}

export function useDocumentManager(): DocumentManagerValue {
  const value = useContext(DocumentManagerContext);
  if (!value) throw new Error("useDocumentManager must be used within a DocumentManagerProvider");
  return value;
}
