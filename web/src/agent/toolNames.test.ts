import { describe, expect, it } from "vitest";
import { documentOperationNames } from "./operations";
import "./uploadImageDefault";
import { DOCUMENT_TOOLS } from "./toolNames";

describe("the document tools", () => {
  it("each has its operation, and no operation is left off the list", () => {
    expect([...documentOperationNames()].sort()).toEqual([...DOCUMENT_TOOLS].sort());
  });
});
