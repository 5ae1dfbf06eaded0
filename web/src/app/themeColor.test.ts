// @vitest-environment jsdom
import { describe, expect, it } from "vitest";
import { changeThemeColor, THEME_COLORS } from "./themeColor";

describe("changeThemeColor", () => {
  it.each(THEME_COLORS)("%s replaces any previous colour family class", (name) => {
    const body = document.createElement("body");
    body.className = "desktop-native-app slate zinc stone taupe mist olive";
    changeThemeColor(name, body);
    const expected = ["desktop-native-app", name];
    expect([...body.classList].sort()).toEqual(expected.sort());
  });

  it("leaves gray and neutral in place when switching on, as only the six tinted families are cleared", () => {
    const body = document.createElement("body");
    changeThemeColor("gray", body);
    changeThemeColor("olive", body);
    expect([...body.classList]).toEqual(["gray", "olive"]);
  });

  it.each(["", "Slate", "blue", "slate "])("rejects %j with the list of names and changes nothing", (name) => {
    const body = document.createElement("body");
    body.className = "zinc";
    expect(() => changeThemeColor(name, body)).toThrow(
      new Error(`Invalid color: ${name}. Available colors: slate, zinc, stone, taupe, mist, olive, gray, neutral`),
    );
    expect(body.className).toBe("zinc");
  });
});
