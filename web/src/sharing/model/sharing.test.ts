import { describe, expect, it } from "vitest";
import { avatarLook, cssColor, FALLBACK_COLOR, presenceEntries, safeColor } from "./presence";
import { invitedFromAnswer, isAlreadyInvited, isValidEmail, linkAccessUpdate, nextLinkAccess, succeeded } from "./sharingRules";

describe("sharing rules", () => {
  it.each([
    ["ada@x.org", true],
    [" ada@x.org ", true],
    ["ada@x", false],
    ["see ada@x.org now", false],
    ["a b@x.org", false],
    ["", false],
  ])("address %j valid: %s", (text, valid) => expect(isValidEmail(text)).toBe(valid));

  it("finds a duplicate invitation whatever the letter case", () => {
    const list = invitedFromAnswer([
      { email: "Ada@X.org", firstName: "Ada", lastName: "L", profilePictureUrl: "", accessType: "edit" },
      { email: "bob@x.org", firstName: "", lastName: "", profilePictureUrl: "", accessType: "view" },
    ]);
    expect(list[0]).toMatchObject({ user: { email: "Ada@X.org", firstName: "Ada" }, access: "edit" });
    expect(list[1]).toEqual({ user: "bob@x.org", access: "view" });
    expect(isAlreadyInvited(list, "ada@x.ORG")).toBe(true);
    expect(isAlreadyInvited(list, "BOB@x.org ")).toBe(true);
    expect(isAlreadyInvited(list, "eve@x.org")).toBe(false);
  });

  it.each([
    [{ view: false, edit: false }, "edit", true, { view: true, edit: true }],
    [{ view: true, edit: true }, "view", false, { view: false, edit: false }],
    [{ view: true, edit: true }, "edit", false, { view: true, edit: false }],
    [{ view: false, edit: false }, "view", true, { view: true, edit: false }],
  ] as const)("switches %j, %s -> %s", (current, which, on, expected) => expect(nextLinkAccess(current, which, on)).toEqual(expected));

  it("turning view off while edit is on sends both private", () => {
    expect(linkAccessUpdate(nextLinkAccess({ view: true, edit: true }, "view", false))).toEqual({ viewAccess: "private", editAccess: "private" });
  });

  it.each([
    [{ status: 200 }, true],
    [{ status: 204 }, true],
    [{ status: 403 }, false],
    [{ status: 500 }, false],
    [null, false],
  ])("status %j counts as success: %s", (a, ok) => expect(succeeded(a)).toBe(ok));
});

describe("presence", () => {
  const user = (publicID: string, extra: Record<string, unknown> = {}) => ({
    user: { publicID, name: publicID, fullName: `${publicID} Full`, profilePictureURL: "", color: "#112233", ...extra },
  });

  it("is null while the service is not among the states (disconnected)", () => {
    expect(presenceEntries(new Map([[1, user("a")]]))).toBeNull();
  });

  it("one entry per public id in first-seen order, the latest state winning, the service not shown", () => {
    const states = new Map<number, Record<string, unknown>>([
      [0, { isServer: true }],
      [5, user("a")],
      [6, user("b")],
      [7, user("a", { name: "a-later" })],
      [8, {}],
    ]);
    expect(presenceEntries(states)!.map((e) => [e.publicID, e.name, e.key])).toEqual([
      ["a", "a-later", 7],
      ["b", "b", 6],
    ]);
  });

  it.each([
    ["#a1b2c3", "#a1b2c3"],
    ["uc-A1B2C3", "uc-A1B2C3"],
    ["red", FALLBACK_COLOR],
    ["#a1b2c3; background:url(x)", FALLBACK_COLOR],
    [undefined, FALLBACK_COLOR],
  ])("colour %j is used as %j", (c, expected) => expect(safeColor(c)).toBe(expected));

  it("css colour of a class carries its digits", () => expect(cssColor("uc-FFA500")).toBe("#FFA500"));

  it.each([
    [{ profilePictureURL: "https://avatars.example.com/x.png" }, { kind: "picture", src: "https://avatars.example.com/x.png" }],
    // A collaborator's picture from their network, or over plain http, is not fetched.
    [
      { profilePictureURL: "http://avatars.example.com/x.png", name: "Ada" },
      { kind: "initials", text: "A" },
    ],
    [
      { profilePictureURL: "https://192.168.1.2/a.png", name: "Ada" },
      { kind: "initials", text: "A" },
    ],
    [
      { profilePictureURL: "https://localhost:9000/a.png", name: "Ada" },
      { kind: "initials", text: "A" },
    ],
    [{ name: "Claude CLI" }, { kind: "cli", alt: "Claude CLI CLI" }],
    [
      { name: "agent", fullName: "my cli agent" },
      { kind: "cli", alt: "agent CLI" },
    ],
    [{ name: "ada.lovelace@x.org" }, { kind: "initials", text: "AL" }],
    [{ name: "" }, { kind: "initials", text: "?" }],
  ])("avatar of %j", (fields, look) => {
    expect(avatarLook({ key: 1, publicID: "p", fullName: "", profilePictureURL: "", color: "#000000", name: "", ...fields })).toEqual(look);
  });
});
