import { describe, expect, it } from "vitest";
import { chooseRecords } from "./choose";
import type { DocumentRecords } from "./types";

const local = { home: "local" } as DocumentRecords;
const cloud = { home: "cloud" } as DocumentRecords;

describe("choosing records", () => {
  it.each([
    // document is local (or the lookup fails), current space local, expected home for the document
    [true, false, "local"],
    [false, true, "cloud"],
    ["fails", true, "cloud"],
  ] as const)("local lookup %s, local space %s: the document's records are %s", async (isLocal, spaceLocal, expected) => {
    const choice = chooseRecords({
      local,
      cloud,
      isLocalDocument: async () => {
        if (isLocal === "fails") throw new Error("store unavailable");
        return isLocal;
      },
      isCurrentSpaceLocal: () => spaceLocal,
    });
    expect((await choice.forDocument("d1")).home).toBe(expected);
  });

  it("lists and new documents follow the current space", () => {
    let spaceLocal = true;
    const choice = chooseRecords({ local, cloud, isLocalDocument: async () => false, isCurrentSpaceLocal: () => spaceLocal });
    expect(choice.forSpace().home).toBe("local");
    spaceLocal = false;
    expect(choice.forSpace().home).toBe("cloud");
  });
});
