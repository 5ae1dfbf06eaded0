import { describe, expect, it } from "vitest";
import { documentMenuOffer } from "./documentMenu";

describe("the document menu", () => {
  it.each([
    // record, content, local, offer
    [false, false, false, { download: false, space: null, transferTo: null }],
    [true, false, false, { download: false, space: null, transferTo: null }],
    // A local document still loading is not yet known as local: nothing names a space.
    [true, false, true, { download: false, space: null, transferTo: null }],
    [true, true, true, { download: true, space: "Local", transferTo: "Cloud" }],
    [true, true, false, { download: true, space: "Cloud", transferTo: "Local" }],
  ])("record %s, content %s, local %s", (recordLoaded, contentReady, isLocalDocument, offer) => {
    expect(documentMenuOffer({ recordLoaded, contentReady, isLocalDocument, isAdmin: true })).toEqual({ ...offer, delete: true });
  });
});
