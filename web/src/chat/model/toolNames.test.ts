import { describe, expect, it } from "vitest";
import { DOCUMENT_TOOLS, DOCUMENT_TOOL_PREFIX as SIDECAR_PREFIX } from "../../../../sidecar/src/agent/toolNames";
import { documentOperationNames } from "../../agent";
import "./toolExecution";
import { bareToolName, DOCUMENT_TOOL_PREFIX } from "./toolNames";

describe("document tool names", () => {
  it("the agent is offered exactly the operations the interface carries out, under one prefix", () => {
    expect([...documentOperationNames()].sort()).toEqual([...DOCUMENT_TOOLS].sort());
    expect(SIDECAR_PREFIX).toBe(DOCUMENT_TOOL_PREFIX);
  });

  it.each([
    ["mcp__tessel-document__read_document", "read_document"],
    ["insert_line", "insert_line"],
    ["mcp__tessel-document__mcp__tessel-document__x", "mcp__tessel-document__x"],
    ["mcp__other__read_document", "mcp__other__read_document"],
  ])("%s dispatches as %s", (name, bare) => expect(bareToolName(name)).toBe(bare));
});
