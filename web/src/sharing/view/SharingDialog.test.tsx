// @vitest-environment jsdom
import { act, cleanup, fireEvent, render, screen, waitFor } from "@testing-library/react";
import { afterEach, describe, expect, it, vi } from "vitest";
import type { createDocumentClient } from "../../service/documentClient";
import type { DocumentRecord } from "../../service/documentRecord";
import { SharingDialog } from "./SharingDialog";

afterEach(cleanup);

const record = {
  publicID: "d1",
  title: "Plan",
  emojiIcon: "",
  viewAccess: "anyone_with_link",
  editAccess: "anyone_with_link",
  permissions: ["document::admin"],
} as unknown as DocumentRecord;
const answer = <T,>(status: number, data: T) => Promise.resolve({ status, data, headers: {} });

function setup(overrides: Record<string, unknown>) {
  const client = {
    getDocumentAccess: () => answer(200, { users: [{ email: "Ada@x.org", firstName: "Ada", lastName: "L", profilePictureUrl: "", accessType: "edit" }] }),
    updateDocument: vi.fn(() => answer(200, record)),
    grantDocumentAccess: vi.fn(() => answer(200, {})),
    revokeDocumentAccess: vi.fn(() => answer(200, {})),
    ...overrides,
  } as unknown as ReturnType<typeof createDocumentClient>;
  render(<SharingDialog shared={{ publicID: "d1", record, updateMetadata: () => {} }} isOpen close={() => {}} client={client} />);
  return client;
}

describe("SharingDialog", () => {
  it("a refused revocation keeps the row and says so", async () => {
    const client = setup({ revokeDocumentAccess: vi.fn(() => answer(403, { error: "forbidden" })) });
    const select = await screen.findByLabelText("Change access level for Ada L. Current level: edit");
    await act(async () => fireEvent.change(select, { target: { value: "remove" } }));
    expect(client.revokeDocumentAccess).toHaveBeenCalledWith("d1", ["Ada@x.org"]);
    expect(screen.getByRole("alert").textContent).toBe("Failed to remove Ada@x.org. They still have access.");
    expect(screen.getByText("Ada L")).toBeTruthy();
  });

  it("finds an invited address in other letter case and checks the whole address", async () => {
    const client = setup({});
    const input = await screen.findByLabelText("Email address");
    for (const [text, message] of [
      ["ADA@X.ORG", "This user has already been invited."],
      ["see ada@x.org", "Please enter a valid email address."],
    ]) {
      fireEvent.change(input, { target: { value: text } });
      await act(async () => fireEvent.submit(input.closest("form")!));
      expect(screen.getByRole("alert").textContent).toBe(message);
    }
    expect(client.grantDocumentAccess).not.toHaveBeenCalled();
  });

  it("a switch the service refuses goes back; turning view off sends both private", async () => {
    const client = setup({ updateDocument: vi.fn(() => answer(500, null)) });
    const view = await screen.findByRole("switch", { name: "View" });
    await waitFor(() => expect(view.getAttribute("aria-checked")).toBe("true"));
    await act(async () => fireEvent.click(view));
    expect(client.updateDocument).toHaveBeenCalledWith("d1", { viewAccess: "private", editAccess: "private" });
    await waitFor(() => expect(view.getAttribute("aria-checked")).toBe("true"));
    expect(screen.getByRole("switch", { name: "Edit" }).getAttribute("aria-checked")).toBe("true");
  });
});
