import { describe, expect, it } from "vitest";
import { checkServerAddress } from "./address";
import { isFirstRun } from "./firstRun";
import { ServerModel } from "./serverModel";
import type { ServerAddressApi, ServerAddressInfo } from "./types";

describe("checking a server address as typed", () => {
  it.each([
    ["https://docs.example.com", "https://docs.example.com"],
    ["  HTTPS://Docs.Example.COM/  ", "https://docs.example.com"],
    ["http://127.0.0.1:8788", "http://127.0.0.1:8788"],
    ["http://localhost:08788/", "http://localhost:8788"],
    ["https://docs.example.com:443", "https://docs.example.com"],
    ["https://docs.example.com:80", "https://docs.example.com:80"],
    ["http://[::1]:9000", "http://[::1]:9000"],
    ["https://example.com/Tessel/api/", "https://example.com/Tessel/api"],
  ])("%s is kept as %s", (input, url) => {
    expect(checkServerAddress(input)).toEqual({ ok: true, url });
  });

  // The same words as the shell, which checks again before it keeps the address.
  it.each([
    ["", "Enter the server's address."],
    ["docs.example.com", "Enter an address starting with https:// or http://."],
    ["javascript:alert(1)", "Enter an address starting with https:// or http://."],
    ["file:///etc/passwd", "Enter an address starting with https:// or http://."],
    ["https://docs.example.com; script-src *", "The address must not contain spaces or special characters."],
    ["https://docs.exämple.com", "The address must not contain spaces or special characters."],
    ["https://user:pass@docs.example.com", "The address must not contain a user name or password."],
    ["https://docs.example.com\\@evil.example", "The address must not contain a user name or password."],
    ["https://docs.example.com?next=x", "The address must not contain a query (?) or a fragment (#)."],
    ["https://", "The address has no valid host name."],
    ["https://docs..example.com", "The address has no valid host name."],
    ["https://docs_example.com", "The address has no valid host name."],
    ["http://[::1", "The address has no valid host name."],
    ["https://docs.example.com:", "The port must be a number from 1 to 65535."],
    ["https://docs.example.com:65536", "The port must be a number from 1 to 65535."],
    ["https://docs.example.com/../admin", "The address's path may hold only plain folder names."],
    ["https://docs.example.com//evil.example", "The address's path may hold only plain folder names."],
    ["https://docs.example.com/%2e%2e", "The address's path may hold only plain folder names."],
  ])("%j is refused: %s", (input, message) => {
    expect(checkServerAddress(input)).toEqual({ ok: false, message });
  });
});

const DEFAULT = "http://127.0.0.1:8787";

/** A shell that keeps the choice for the next start, as the real one does. */
function fakeShell({ chosen = null as string | null, signedIn = true } = {}) {
  const calls: string[] = [];
  let next = chosen;
  const active = chosen ?? DEFAULT;
  let session = signedIn;
  const info = (): ServerAddressInfo => {
    const serviceUrl = next ?? DEFAULT;
    return { serviceUrl, defaultServiceUrl: DEFAULT, isDefault: serviceUrl === DEFAULT, activeServiceUrl: active, restartNeeded: serviceUrl !== active };
  };
  const api: ServerAddressApi = {
    get: async () => info(),
    set: async (url) => {
      calls.push(`set ${url}`);
      if (url?.includes("refused")) throw new Error("Could not write settings.json: Permission denied");
      next = url === DEFAULT ? null : url;
      return info();
    },
    signOut: async () => {
      calls.push("sign out");
      const had = session;
      session = false;
      return had;
    },
  };
  return { api, calls };
}

describe("the server setting", () => {
  it("shows the address the next start uses, and whether a restart is due", async () => {
    const fresh = new ServerModel(fakeShell().api);
    await fresh.load();
    expect(fresh.getSnapshot()).toMatchObject({ phase: "ready", draft: DEFAULT, notice: null, error: null });
    expect(isFirstRun(fresh.getSnapshot())).toBe(true);

    const waiting = new ServerModel(fakeShell().api);
    await waiting.load();
    await waiting.save(); // the default again: nothing to sign out of
    waiting.edit("https://team.example.org");
    await waiting.save();
    const again = new ServerModel({ ...fakeShell().api, get: async () => waiting.getSnapshot().info! });
    await again.load();
    expect(again.getSnapshot().notice).toBe("Quit and reopen Tessel Docs to connect to https://team.example.org.");
    expect(isFirstRun(again.getSnapshot())).toBe(false);

    const failing = new ServerModel({ ...fakeShell().api, get: async () => Promise.reject(new Error("command get_service_address not found")) });
    await failing.load();
    expect(failing.getSnapshot()).toMatchObject({ phase: "unavailable", error: "command get_service_address not found" });
  });

  it("refuses a bad address before asking the shell, and clears the message on the next keystroke", async () => {
    const shell = fakeShell();
    const model = new ServerModel(shell.api);
    await model.load();
    model.edit("https://me:secret@team.example.org");
    await model.save();
    expect(model.getSnapshot().error).toBe("The address must not contain a user name or password.");
    expect(shell.calls).toEqual([]);
    model.edit("https://team.example.org");
    expect(model.getSnapshot().error).toBeNull();
  });

  it("leaving the server signs out of it once, and going back to the default is one press", async () => {
    const shell = fakeShell();
    const model = new ServerModel(shell.api);
    await model.load();
    model.edit(" HTTPS://Team.Example.org/ ");
    await model.save();
    expect(shell.calls).toEqual(["set https://team.example.org", "sign out"]);
    expect(model.getSnapshot()).toMatchObject({
      draft: "https://team.example.org",
      error: null,
      notice: `Saved: https://team.example.org. You are signed out of ${DEFAULT}. Quit and reopen Tessel Docs to connect to https://team.example.org.`,
    });
    expect(model.getSnapshot().info).toMatchObject({ isDefault: false, restartNeeded: true });

    // Another server before the restart: the session is already gone.
    model.edit("https://other.example.org");
    await model.save();
    expect(shell.calls.filter((c) => c === "sign out")).toHaveLength(1);

    await model.useDefault();
    expect(shell.calls.at(-1)).toBe("set null");
    expect(model.getSnapshot()).toMatchObject({ draft: DEFAULT, notice: `Saved: ${DEFAULT} (the default).` });
    expect(model.getSnapshot().info).toMatchObject({ isDefault: true, restartNeeded: false });
  });

  it("a signed-out user is told nothing about signing out; the shell's refusal is shown unchanged", async () => {
    const shell = fakeShell({ signedIn: false });
    const model = new ServerModel(shell.api);
    await model.load();
    model.edit("https://team.example.org");
    await model.save();
    expect(model.getSnapshot().notice).toBe("Saved: https://team.example.org. Quit and reopen Tessel Docs to connect to https://team.example.org.");

    model.edit("https://refused.example.org");
    await model.save();
    expect(model.getSnapshot()).toMatchObject({ busy: false, error: "Could not write settings.json: Permission denied", notice: null });
    expect(model.getSnapshot().info?.serviceUrl).toBe("https://team.example.org");
  });

  it("a chosen server that is running now needs no restart and is no first run", async () => {
    const model = new ServerModel(fakeShell({ chosen: "https://team.example.org" }).api);
    await model.load();
    expect(model.getSnapshot()).toMatchObject({ draft: "https://team.example.org", notice: null });
    expect(isFirstRun(model.getSnapshot())).toBe(false);
    await model.save();
    expect(model.getSnapshot().notice).toBe("The server is already https://team.example.org.");
  });
});
