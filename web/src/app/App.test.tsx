import { describe, expect, it } from "vitest";
import { AuthProvider } from "../auth/view/AuthProvider";
import { ChatHubProvider } from "../chat/view/ChatHubProvider";
import { DocumentManagerRegistryProvider } from "../documents/view/DocumentManagerRegistryProvider";
import { UserProfileProvider } from "../comments/view/UserProfileProvider";
import { SpaceProvider } from "../spaces/view/SpaceProvider";
import { APP_PROVIDERS } from "./App";
import { WindowBackgroundToolExecutor } from "./WindowBackgroundToolExecutor";

describe("the app's providers", () => {
  it("nest outermost first with the user profiles once, between spaces and the chat hub", () => {
    expect(APP_PROVIDERS).toEqual([
      AuthProvider,
      SpaceProvider,
      UserProfileProvider,
      ChatHubProvider,
      DocumentManagerRegistryProvider,
      WindowBackgroundToolExecutor,
    ]);
  });
});
