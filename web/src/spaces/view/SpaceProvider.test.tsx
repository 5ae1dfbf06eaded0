// @vitest-environment jsdom
import { act, cleanup, renderHook, waitFor } from "@testing-library/react";
import type { ReactNode } from "react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { AuthProvider } from "../../auth/view/AuthProvider";
import { CURRENT_SPACE_KEY } from "../../storage/currentSpace";
import { SpaceProvider, useSpace } from "./SpaceProvider";

afterEach(cleanup);
beforeEach(() => localStorage.clear());

function wrapper(startLocalIndex: () => Promise<void>) {
  return ({ children }: { children: ReactNode }) => (
    <AuthProvider shouldUseStubUser>
      <SpaceProvider startLocalIndex={startLocalIndex}>{children}</SpaceProvider>
    </AuthProvider>
  );
}

describe("SpaceProvider", () => {
  it("a fresh profile starts in the local space and starts the local index", async () => {
    const start = vi.fn(async () => {});
    const { result } = renderHook(() => useSpace(), { wrapper: wrapper(start) });
    expect(result.current).toMatchObject({ currentSpace: "local", isInLocalMode: true, isLocalModeAllowed: true });
    await waitFor(() => expect(start).toHaveBeenCalledTimes(1));
    expect(localStorage.getItem(CURRENT_SPACE_KEY)).toBe("local");
  });

  it("the stub user stored in the cloud space is moved to local, and may not switch to cloud", async () => {
    localStorage.setItem(CURRENT_SPACE_KEY, "cloud");
    const { result } = renderHook(() => useSpace(), { wrapper: wrapper(async () => {}) });
    await waitFor(() => expect(result.current.currentSpace).toBe("local"));
    act(() => result.current.setSpace("cloud"));
    act(() => result.current.toggleSpace());
    expect(result.current.currentSpace).toBe("local");
    expect(localStorage.getItem(CURRENT_SPACE_KEY)).toBe("local");
  });

  it("useSpace outside its provider fails with its text", () => {
    expect(() => renderHook(() => useSpace())).toThrow("useSpace must be used within a SpaceProvider");
  });
});
