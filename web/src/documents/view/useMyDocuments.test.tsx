// @vitest-environment jsdom
import { cleanup, renderHook, waitFor } from "@testing-library/react";
import { afterEach, describe, expect, it, vi } from "vitest";
import type { DocumentRecord } from "../../service/documentRecord";
import type { Space } from "../../storage/currentSpace";
import { LIST_LOAD_ERROR, LIST_STALL_ERROR, useMyDocuments } from "./useMyDocuments";

afterEach(cleanup);

const rec = (publicID: string) => ({ publicID, title: publicID }) as DocumentRecord;
type Answer = { status: number; data: DocumentRecord[] | null };

function deferred() {
  let resolve!: (a: Answer) => void;
  const promise = new Promise<Answer>((r) => (resolve = r));
  return { promise, resolve };
}

describe("the dashboard's list loading", () => {
  it("a late answer never replaces the answer to a newer request", async () => {
    const first = deferred();
    const second = deferred();
    const queue = [first, second];
    const load = () => queue.shift()!.promise;
    const { result, rerender } = renderHook(({ space }: { space: Space }) => useMyDocuments(load, space, true, "k"), { initialProps: { space: "local" } });
    rerender({ space: "cloud" });
    second.resolve({ status: 200, data: [rec("cloud-doc")] });
    await waitFor(() => expect(result.current.documents.map((d) => d.publicID)).toEqual(["cloud-doc"]));
    first.resolve({ status: 200, data: [rec("local-doc")] });
    await new Promise((r) => setTimeout(r, 10));
    expect(result.current.documents.map((d) => d.publicID)).toEqual(["cloud-doc"]);
  });

  it("a failure in the same space keeps the list; after a space switch it clears the other space's list and says so", async () => {
    const answers: (Answer | Error)[] = [{ status: 200, data: [rec("a")] }, { status: 500, data: null }, new Error("offline")];
    const load = async () => {
      const a = answers.shift()!;
      if (a instanceof Error) throw a;
      return a;
    };
    const { result, rerender } = renderHook(({ space, key }: { space: Space; key: string }) => useMyDocuments(load, space, true, key), {
      initialProps: { space: "local", key: "1" },
    });
    await waitFor(() => expect(result.current.documents).toHaveLength(1));
    rerender({ space: "local", key: "2" });
    await waitFor(() => expect(result.current.isLoading).toBe(false));
    expect(result.current).toMatchObject({ documents: [rec("a")], error: null });
    rerender({ space: "cloud", key: "2" });
    await waitFor(() => expect(result.current.error).toBe(LIST_LOAD_ERROR));
    expect(result.current.documents).toEqual([]);
  });

  it("gives up on a list that never arrives and says so, then takes a later reload's answer", async () => {
    vi.spyOn(console, "error").mockImplementation(() => {});
    const answers = [new Promise<Answer>(() => {}), Promise.resolve<Answer>({ status: 200, data: [rec("b")] })];
    const load = () => answers.shift()!;
    const { result, rerender } = renderHook(({ key }: { key: string }) => useMyDocuments(load, "cloud", true, key, 30), { initialProps: { key: "1" } });
    expect(result.current.isLoading).toBe(true);
    await waitFor(() => expect(result.current).toMatchObject({ isLoading: false, error: LIST_STALL_ERROR }));
    rerender({ key: "2" });
    await waitFor(() => expect(result.current).toMatchObject({ documents: [rec("b")], error: null }));
  });
});
