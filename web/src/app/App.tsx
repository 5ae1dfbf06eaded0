import { useState, type ComponentType, type ReactNode } from "react";
import { createBrowserRouter, RouterProvider } from "react-router";
import { AuthProvider } from "../auth/view/AuthProvider";
import { ChatHubProvider } from "../chat/view/ChatHubProvider";
import { DocumentManagerRegistryProvider } from "../documents/view/DocumentManagerRegistryProvider";
import { UserProfileProvider } from "../comments/view/UserProfileProvider";
import { SpaceProvider } from "../spaces/view/SpaceProvider";
import { routes } from "./routes";
import { WindowBackgroundToolExecutor } from "./WindowBackgroundToolExecutor";

/**
 * The application-wide providers, outermost first: authentication, spaces, user
 * profiles (one cache for every document the window opens), the chat hub, the
 * document registry, the background executor that uses both. Each sees the ones
 * outside it; the router (whose root route holds the desktop tabs) sits inside all.
 */
export const APP_PROVIDERS: ReadonlyArray<ComponentType<{ children: ReactNode }>> = [
  AuthProvider,
  SpaceProvider,
  UserProfileProvider,
  ChatHubProvider,
  DocumentManagerRegistryProvider,
  WindowBackgroundToolExecutor,
];

export function AppProviders({ children }: { children: ReactNode }) {
  return APP_PROVIDERS.reduceRight<ReactNode>((inner, Provider) => <Provider>{inner}</Provider>, children);
}

export function App() {
  const [router] = useState(() => createBrowserRouter(routes));
  return (
    <AppProviders>
      <RouterProvider router={router} />
    </AppProviders>
  );
}
