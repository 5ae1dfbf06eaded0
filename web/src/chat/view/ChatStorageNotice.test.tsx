// @vitest-environment jsdom
import { act, cleanup, fireEvent, render, screen } from "@testing-library/react";
import { afterEach, expect, it, vi } from "vitest";
import { ChatStorageNotice } from "./ChatStorageNotice";
import { fakeChatStore } from "../model/testing/fakes";

vi.spyOn(console, "error").mockImplementation(() => {});
afterEach(cleanup);

it("a refused write of the conversation is shown until dismissed", () => {
  const { storage, store, errors } = fakeChatStore();
  render(<ChatStorageNotice errors={errors} />);
  expect(screen.queryByRole("alert")).toBeNull();
  storage.quota = 10;
  act(() => void store.writeChatMessages("S", [{ id: "a", role: "user", content: "a long message" }]));
  expect(screen.getByRole("alert").textContent).toContain("The conversation could not be saved: QuotaExceededError");
  fireEvent.click(screen.getByRole("button", { name: "Dismiss" }));
  expect(screen.queryByRole("alert")).toBeNull();
});
