// @vitest-environment jsdom
import { act, cleanup, fireEvent, render, screen } from "@testing-library/react";
import { afterEach, expect, it } from "vitest";
import * as Y from "yjs";
import { ChatMessage } from "../chat/view/ChatMessage";
import { ChatSlotsProvider } from "../chat/view/ChatSlots";
import { writeDocToYDoc } from "../document";
import { b } from "../document/testing/builders";
import { listChanges, recordAgentChange } from "../review/model";
import { reviewInChat } from "./reviewInChat";

afterEach(cleanup);

it("the row of the tool call that changed the chat's document decides that change", () => {
  const ydoc = new Y.Doc();
  const before = b.doc(b.t("Plan"), b.p("Intro"));
  const after = b.doc(b.t("Plan"), b.p("Hello"), b.p("Intro"));
  writeDocToYDoc(after, ydoc);
  recordAgentChange(ydoc, before, after, { chatSessionId: "s1", turnId: "t1", tool: "insert_line", toolUseId: "r1" });
  const Scope = reviewInChat.Thread;
  render(
    <ChatSlotsProvider slots={{ ConnectAgentSlot: ({ children }) => <>{children}</>, ConnectAgentButton: () => null, ...reviewInChat }}>
      <Scope documentId="doc1" getYDoc={() => ydoc}>
        <ChatMessage message={{ id: "r1", role: "assistant", type: "tool_use", toolName: "insert_line", toolInput: {} }} />
        <ChatMessage message={{ id: "r2", role: "assistant", type: "tool_use", toolName: "read_document", toolInput: {} }} />
      </Scope>
    </ChatSlotsProvider>,
  );
  // The call that changed nothing offers no decision.
  expect(screen.getAllByRole("button", { name: "Accept" })).toHaveLength(1);
  act(() => fireEvent.click(screen.getByRole("button", { name: "Accept" })));
  expect(listChanges(ydoc).map((c) => c.status)).toEqual(["accepted"]);
  expect(screen.getByText("Accepted")).toBeTruthy();
});
