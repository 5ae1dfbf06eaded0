import { createContext, type ReactNode, useCallback, useContext, useEffect, useMemo, useState } from "react";
import { useAuth } from "../../auth/view/AuthProvider";
import { localSearch } from "../../search/model/localSearch";
import { getCurrentSpace, setCurrentSpace, type Space } from "../../storage/currentSpace";

interface SpaceValue {
  isLocalModeAllowed: boolean;
  currentSpace: Space;
  setSpace(space: Space): void;
  toggleSpace(): void;
  isInLocalMode: boolean;
}

const SpaceContext = createContext<SpaceValue | null>(null);

export function SpaceProvider({
  children,
  startLocalIndex = () => localSearch.initialize(),
}: {
  children: ReactNode;
  /** For tests; the running interface starts the window's local search index. */
  startLocalIndex?: () => Promise<void>;
}) {
  const auth = useAuth();
  const [currentSpace, setCurrent] = useState<Space>(getCurrentSpace);
  const stubInUse = !auth.isLoading && auth.isUsingStubUser;

  // Without an account there is no cloud space to be in.
  useEffect(() => {
    if (stubInUse && currentSpace === "cloud") setCurrent("local");
  }, [stubInUse, currentSpace]);

  useEffect(() => setCurrentSpace(currentSpace), [currentSpace]);

  useEffect(() => {
    if (currentSpace !== "local") return;
    startLocalIndex().catch((error) => console.error("[SpaceProvider] local search index failed to start", error));
  }, [currentSpace, startLocalIndex]);

  const setSpace = useCallback(
    (space: Space) => {
      if (space === "cloud" && auth.isUsingStubUser) return;
      setCurrentSpace(space);
      setCurrent(space);
    },
    [auth.isUsingStubUser],
  );
  const toggleSpace = useCallback(() => setSpace(currentSpace === "local" ? "cloud" : "local"), [setSpace, currentSpace]);

  const value = useMemo<SpaceValue>(
    () => ({ isLocalModeAllowed: true, currentSpace, setSpace, toggleSpace, isInLocalMode: currentSpace === "local" }),
    [currentSpace, setSpace, toggleSpace],
  );
  return <SpaceContext.Provider value={value}>{children}</SpaceContext.Provider>;
}

export function useSpace(): SpaceValue {
  const value = useContext(SpaceContext);
  if (!value) throw new Error("useSpace must be used within a SpaceProvider");
  return value;
}
