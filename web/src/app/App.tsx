import { useState } from "react";
import { createBrowserRouter, RouterProvider } from "react-router";
import { AuthProvider } from "../auth/AuthProvider";
import { BackgroundToolExecutor } from "../chat/BackgroundToolExecutor";
import { LLMMessageProvider } from "../chat/LLMMessageProvider";
import { DocumentManagerRegistryProvider } from "../components/DocumentManagerRegistryProvider";
import { SpaceProvider } from "../spaces/SpaceProvider";
import { routes } from "./routes";

/**
 * The application-wide providers, outermost first: authentication, spaces, user
 * profiles, the chat hub, the document registry, the background executor that uses
 * both, then the router (whose root route holds the desktop tabs). Each sees the
 * ones outside it.
 */
export function App() {
  const [router] = useState(() => createBrowserRouter(routes));
  return (
    <AuthProvider>
      <SpaceProvider>
        {/* user profiles */}
        <LLMMessageProvider>
          <DocumentManagerRegistryProvider>
            <BackgroundToolExecutor>
              <RouterProvider router={router} />
            </BackgroundToolExecutor>
          </DocumentManagerRegistryProvider>
        </LLMMessageProvider>
      </SpaceProvider>
    </AuthProvider>
  );
}
