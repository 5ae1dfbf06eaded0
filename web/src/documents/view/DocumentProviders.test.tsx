// @vitest-environment jsdom
import "fake-indexeddb/auto";
import { act, cleanup, render, renderHook, waitFor } from "@testing-library/react";
import type { ReactNode } from "react";
import { afterEach, describe, expect, it } from "vitest";
import { AuthContext, AuthProvider, type AuthValue } from "../../auth/view/AuthProvider";
import type { DocumentRecord } from "../../service/documentRecord";
import { DocumentManagerProvider, useDocumentManager } from "./DocumentManagerProvider";
import { DocumentManagerRegistryProvider, useDocumentManagerRegistry } from "./DocumentManagerRegistryProvider";
import { DocumentProvider, useDocumentState } from "./DocumentProvider";

afterEach(cleanup);

describe("accessors outside their providers", () => {
  it.each([
    [useDocumentManagerRegistry, "useDocumentManagerRegistry must be used within a DocumentManagerRegistryProvider"],
    [useDocumentManager, "useDocumentManager must be used within a DocumentManagerProvider"],
    [useDocumentState, "useDocumentState must be used within a DocumentProvider"],
  ])("%o fails with its text", (hook, text) => {
    expect(() => renderHook(() => hook())).toThrow(text);
  });
});

describe("DocumentManagerProvider", () => {
  it("acquires, initialises and on unmount releases the manager", async () => {
    const localSpace = { isCurrentSpaceLocal: () => true, hasLocalRecord: async () => true };
    let registry: ReturnType<typeof useDocumentManagerRegistry> | null = null;
    const seen: ReturnType<typeof useDocumentManager>[] = [];
    function Probe() {
      registry = useDocumentManagerRegistry();
      seen.push(useDocumentManager());
      return null;
    }
    const view = render(
      <AuthProvider shouldUseStubUser>
        <DocumentManagerRegistryProvider environment={localSpace}>
          <DocumentManagerProvider publicID="provider-doc">
            <Probe />
          </DocumentManagerProvider>
        </DocumentManagerRegistryProvider>
      </AuthProvider>,
    );
    await waitFor(() => expect(seen.at(-1)?.isLoading).toBe(false));
    expect(seen.at(-1)).toMatchObject({ error: null, is400Error: false, isLocalDocument: true });
    expect(seen.at(-1)?.documentManager).toBe(registry!.get("provider-doc"));
    view.unmount();
    expect(registry!.get("provider-doc")).toBeNull();
  });
});

describe("DocumentManagerProvider and the session check", () => {
  it("acquires only once the session is known, so a cloud document opened at start-up talks to the service", async () => {
    const contentRequests: string[] = [];
    const environment = {
      isCurrentSpaceLocal: () => true,
      hasLocalRecord: async () => false,
      apiClient: {
        getDocumentCurrentContent: async (id: string) => (contentRequests.push(id), { status: 500, data: {} }),
        getDocumentCurrentStateVector: async () => ({ status: 500, data: {} }),
        postDocumentStateUpdate: async () => ({ status: 500, data: {} }),
      },
    };
    const session = (isLoading: boolean): AuthValue => ({
      isLoading,
      isAuthenticated: !isLoading,
      isUsingStubUser: false,
      user: null,
      logout: async () => {},
      handleSignIn: async () => {},
    });
    let registry: ReturnType<typeof useDocumentManagerRegistry> | null = null;
    function Probe() {
      registry = useDocumentManagerRegistry();
      return null;
    }
    const tree = (isLoading: boolean) => (
      <AuthContext.Provider value={session(isLoading)}>
        <DocumentManagerRegistryProvider environment={environment}>
          <DocumentManagerProvider publicID="cloud-doc">
            <Probe />
          </DocumentManagerProvider>
        </DocumentManagerRegistryProvider>
      </AuthContext.Provider>
    );
    const view = render(tree(true));
    await act(async () => {});
    expect(registry!.get("cloud-doc")).toBeNull();
    view.rerender(tree(false));
    await waitFor(() => expect(contentRequests).toEqual(["cloud-doc"]));
    view.unmount();
  });
});

describe("DocumentProvider", () => {
  const record = { publicID: "d1", title: "Plan", emojiIcon: "📄" } as DocumentRecord;
  const wrap = (getDocument: (id: string) => Promise<{ status: number; data: DocumentRecord | null; headers: Record<string, string> }>) =>
    function Wrapper({ children }: { children: ReactNode }) {
      return (
        <DocumentProvider publicID="d1" getDocument={getDocument}>
          {children}
        </DocumentProvider>
      );
    };

  it.each([
    [async () => ({ status: 404, data: null, headers: {} }), { error: "Document not found", isNotFound: true }],
    [async () => ({ status: 500, data: null, headers: {} }), { error: "Failed to load document", isNotFound: false }],
    [async () => Promise.reject(new Error("network down")), { error: "network down", isNotFound: false }],
    [async () => Promise.reject(new Error("")), { error: "An error occurred", isNotFound: false }],
  ])("reports a failed load (%#)", async (getDocument, expected) => {
    const { result } = renderHook(() => useDocumentState(), { wrapper: wrap(getDocument) });
    await waitFor(() => expect(result.current.isLoading).toBe(false));
    expect(result.current).toMatchObject({ document: null, ...expected });
  });

  it("holds the record and merges metadata changes without a request", async () => {
    let requests = 0;
    const { result } = renderHook(() => useDocumentState(), {
      wrapper: wrap(async () => (requests++, { status: 200, data: record, headers: {} })),
    });
    await waitFor(() => expect(result.current.document).toEqual(record));
    act(() => result.current.updateDocumentMetadata({ title: "New plan" }));
    expect(result.current.document).toEqual({ ...record, title: "New plan" });
    act(() => result.current.updateDocumentMetadata({ emojiIcon: "🎯" }));
    expect(result.current.document).toEqual({ ...record, title: "New plan", emojiIcon: "🎯" });
    expect(requests).toBe(1);
  });
});
