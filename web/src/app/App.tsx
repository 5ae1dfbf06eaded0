import { useState } from "react";
import { createBrowserRouter, RouterProvider } from "react-router";
import { AuthProvider } from "../auth/AuthProvider";
import { BackgroundToolExecutor } from "../chat/BackgroundToolExecutor";
import { LLMMessageProvider } from "../chat/LLMMessageProvider";
import { DocumentManagerRegistryProvider } from "../components/DocumentManagerRegistryProvider";
import { routes } from "./routes";

export function App() {
  const [router] = useState(() => createBrowserRouter(routes));
  return (
    <AuthProvider>
      {/* Outermost first: the chat hub, the document registry, then the executor that uses both. */}
      <LLMMessageProvider>
        <DocumentManagerRegistryProvider>
          <BackgroundToolExecutor>
            <RouterProvider router={router} />
          </BackgroundToolExecutor>
        </DocumentManagerRegistryProvider>
      </LLMMessageProvider>
    </AuthProvider>
  );
}
