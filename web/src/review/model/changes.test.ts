import { describe, expect, it } from "vitest";
import * as Y from "yjs";
import { getDocumentFragment } from "../../document";
import { relJSON, relJSONs } from "./changes";

function fragmentOf(blocks: number, deleted: number[]): Y.XmlFragment {
  const ydoc = new Y.Doc();
  const fragment = getDocumentFragment(ydoc);
  for (let i = 0; i < blocks; i++) fragment.insert(i, [new Y.XmlElement("paragraph")]);
  // Removed blocks stay in the item list as tombstones the walk must skip.
  for (const i of deleted) fragment.delete(i, 1);
  return fragment;
}

describe("relJSONs", () => {
  it.each([
    ["an empty fragment", 0, []],
    ["one block", 1, []],
    ["blocks with tombstones between and at both ends", 8, [0, 3, 3, 4]],
  ])("names every place as relJSON does: %s", (_name, blocks, deleted) => {
    const fragment = fragmentOf(blocks, deleted as number[]);
    const places: { index: number; assoc: number }[] = [];
    for (let index = 0; index <= fragment.length + 1; index++) for (const assoc of [-1, 0]) places.push({ index, assoc });
    expect(relJSONs(fragment, places)).toEqual(places.map(({ index, assoc }) => relJSON(fragment, index, assoc)));
    // In any order and one at a time.
    expect(relJSONs(fragment, [...places].reverse())).toEqual([...places].reverse().map(({ index, assoc }) => relJSON(fragment, index, assoc)));
    for (const p of places) expect(relJSONs(fragment, [p])).toEqual([relJSON(fragment, p.index, p.assoc)]);
  });
});
