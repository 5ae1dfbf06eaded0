import { type ReactNode, useContext } from "react";
import { BackgroundToolExecutor } from "../chat/view/BackgroundToolExecutor";
import { DocumentManagerRegistryContext } from "../documents/view/DocumentManagerRegistryProvider";

/** The chat's background tool executor over the window's registry of document managers. */
export function WindowBackgroundToolExecutor({ children }: { children: ReactNode }) {
  const registry = useContext(DocumentManagerRegistryContext);
  return <BackgroundToolExecutor registry={registry}>{children}</BackgroundToolExecutor>;
}
