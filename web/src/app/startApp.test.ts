// @vitest-environment jsdom
import { act, screen } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";

// The mirror ships console output to the service; these cases only check that
// start-up installs it.
const startConsoleMirror = vi.hoisted(() => vi.fn());
vi.mock("../logs/startConsoleMirror", () => ({ startConsoleMirror }));

// startApp installs window-level listeners and globals, so each case loads a
// fresh copy of the module graph against a clean page.
async function start(options: { desktop: boolean; path?: string }) {
  vi.resetModules();
  document.body.className = "";
  document.body.innerHTML = '<div id="root"></div>';
  window.history.replaceState(null, "", options.path ?? "/");
  const invoke = vi.fn(async () => null);
  if (options.desktop) window.__TESSEL__ = { invoke, listen: () => () => {}, emit: () => {} };
  else delete window.__TESSEL__;
  const alert = vi.spyOn(window, "alert").mockImplementation(() => {});
  const { startApp } = await import("./startApp");
  await act(async () => {
    const root = await startApp();
    // Unmounted while the page still exists, so no render is left for after it.
    cleanups.push(() => act(() => root.unmount()));
  });
  return { invoke, alert };
}

function dropOn(target: EventTarget, types: string[] = ["Files"]): Event {
  const event = new Event("drop", { bubbles: true, cancelable: true });
  Object.defineProperty(event, "dataTransfer", { value: { types } });
  target.dispatchEvent(event);
  return event;
}

const cleanups: Array<() => void> = [];
beforeEach(() => {
  // Listeners from earlier cases stay on the shared window; count only ours.
  const added: Array<[string, EventListenerOrEventListenerObject]> = [];
  const original = window.addEventListener.bind(window);
  vi.spyOn(window, "addEventListener").mockImplementation((type: string, fn: EventListenerOrEventListenerObject, opts?: unknown) => {
    added.push([type, fn]);
    original(type, fn, opts as AddEventListenerOptions);
  });
  cleanups.push(() => added.forEach(([type, fn]) => window.removeEventListener(type, fn)));
});
afterEach(() => {
  cleanups.splice(0).forEach((fn) => fn());
  vi.restoreAllMocks();
});

// Every case imports the whole application afresh, which takes seconds on a busy machine.
describe("application start-up", { timeout: 30000 }, () => {
  it("in the desktop shell marks the body and refuses a stray drop with the error dialog", async () => {
    const { invoke, alert } = await start({ desktop: true });
    expect(startConsoleMirror).toHaveBeenCalled();
    expect(document.body.classList.contains("desktop-native-app")).toBe(true);
    // Asked for before the interface mounts and sends its first authenticated request.
    expect(invoke.mock.calls[0]).toEqual(["get_desktop_token", {}]);

    const drop = dropOn(document.getElementById("root")!);
    expect(drop.defaultPrevented).toBe(true);
    expect(invoke).toHaveBeenCalledWith("builtin:message", {
      title: "Did you mean to drop that file?",
      message: "Dropping files is only supported in the editor area.",
      kind: "error",
    });
    expect(alert).not.toHaveBeenCalled();
  });

  it("in a plain browser leaves the body alone and refuses a stray drop with an alert", async () => {
    const { invoke, alert } = await start({ desktop: false });
    expect(document.body.classList.contains("desktop-native-app")).toBe(false);
    dropOn(document.body);
    expect(alert).toHaveBeenCalledWith("Dropping files is only supported in the editor area.");
    expect(invoke).not.toHaveBeenCalled();
  });

  it("lets every drag-over through and leaves drops that an element handled", async () => {
    const { invoke } = await start({ desktop: true });
    const over = new Event("dragover", { bubbles: true, cancelable: true });
    document.body.dispatchEvent(over);
    expect(over.defaultPrevented).toBe(true);

    const zone = document.getElementById("root")!;
    zone.addEventListener("drop", (e) => e.preventDefault());
    dropOn(zone);
    expect(invoke).not.toHaveBeenCalledWith("builtin:message", expect.anything());
  });

  it("exposes changeThemeColor as a global", async () => {
    await start({ desktop: false });
    window.changeThemeColor("mist");
    expect(document.body.classList.contains("mist")).toBe(true);
    expect(() => window.changeThemeColor("red")).toThrow(/^Invalid color: red\. Available colors: slate,/);
  });

  it.each([
    ["/", "Tessel Docs"],
    ["/index.html", "Tessel Docs"],
    ["/index.html?darkmode=false", "Tessel Docs"],
    ["/nowhere", "Page not found"],
  ])("mounts the router: %s shows %j", async (path, heading) => {
    await start({ desktop: false, path });
    // The home page waits for the session check before it shows itself.
    expect((await screen.findByRole("heading", { level: 1 }, { timeout: 5000 })).textContent).toBe(heading);
  });

  it("mounts the router: a document path shows the document page's header", async () => {
    await start({ desktop: false, path: "/doc/abc123" });
    expect(await screen.findByRole("link", { name: "Tessel Docs home" })).toBeTruthy();
  });
});
