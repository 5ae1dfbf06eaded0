import { createContext, type ReactNode, useContext, useEffect, useRef, useState } from "react";
import { useAuth } from "../../auth/view/AuthProvider";
import { defaultRegistryEnvironment } from "../../sync/defaultEnvironment";
import { DocumentManagerRegistry, type RegistryEnvironment } from "../../sync/DocumentManagerRegistry";

export const DocumentManagerRegistryContext = createContext<DocumentManagerRegistry | null>(null);

export function DocumentManagerRegistryProvider({
  children,
  environment,
}: {
  children: ReactNode;
  /** Overrides for tests; the running interface uses the real stores and service. */
  environment?: Partial<RegistryEnvironment>;
}) {
  const auth = useAuth();
  // The registry outlives renders, but must see the current session when it
  // decides whether a new manager may talk to the service.
  const signedIn = useRef(false);
  signedIn.current = auth.isAuthenticated && !auth.isUsingStubUser;
  const [registry] = useState(
    () =>
      new DocumentManagerRegistry({
        ...defaultRegistryEnvironment(() => signedIn.current),
        ...environment,
      }),
  );
  useEffect(() => () => registry.destroyAll(), [registry]);
  return <DocumentManagerRegistryContext.Provider value={registry}>{children}</DocumentManagerRegistryContext.Provider>;
}

export function useDocumentManagerRegistry(): DocumentManagerRegistry {
  const registry = useContext(DocumentManagerRegistryContext);
  if (!registry) throw new Error("useDocumentManagerRegistry must be used within a DocumentManagerRegistryProvider");
  return registry;
}
