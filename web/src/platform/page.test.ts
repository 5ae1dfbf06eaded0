// @vitest-environment jsdom
import { afterEach, describe, expect, it } from "vitest";
import { validationErrorsIgnored } from "./page";

afterEach(() => window.history.replaceState(null, "", "/"));

describe("the address flag that opens documents the validator refuses", () => {
  it.each([
    ["/doc/a?ignoreDocumentValidationErrors=true", true],
    ["/doc/a?x=1&ignoreErrors=true", true],
    ["/doc/a?ignoreErrors=1", false],
    ["/doc/a?ignoreDocumentValidationErrors=TRUE", false],
    ["/doc/a#ignoreErrors=true", false],
    ["/doc/a", false],
  ])("%s -> %s", (address, expected) => {
    window.history.replaceState(null, "", address);
    expect(validationErrorsIgnored()).toBe(expected);
  });
});
