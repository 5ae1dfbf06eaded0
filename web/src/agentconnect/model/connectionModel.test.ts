import { describe, expect, it } from "vitest";
import { ConnectionModel } from "./connectionModel";
import { describeConnection, isConnectionError } from "./describe";
import type { AgentConnection, AgentConnectionApi, ConnectKeyAnswer } from "./types";

const off: AgentConnection = { connected: false, method: null, keyEnding: null, provider: null, problem: null, keyStorage: null, baseUrl: null };
const withKey: AgentConnection = { ...off, connected: true, method: "app_key", keyEnding: "abcd", keyStorage: "keyring" };

function fakeApi(initial: AgentConnection) {
  const calls: string[] = [];
  let current = initial;
  const handlers: { menu?: () => void; error?: (m: string) => void; login?: (o: { ok: boolean; message: string }) => void } = {};
  let keyringUp = true;
  const api: AgentConnectionApi = {
    status: async () => (calls.push("status"), current),
    connectKey: async (key, allowFile): Promise<ConnectKeyAnswer> => {
      calls.push(`connect ${allowFile}`);
      if (key !== "sk-ant-good-abcd") throw new Error("Claude refused this key (invalid x-api-key).");
      if (!keyringUp && !allowFile) return { keyringMissing: true };
      current = { ...withKey, keyStorage: keyringUp ? "keyring" : "file" };
      return current;
    },
    forgetKey: async () => ((current = off), calls.push("forget"), current),
    setBaseUrl: async (url) => {
      if (url && !url.startsWith("https://")) throw new Error("Use an https:// address.");
      current = { ...current, baseUrl: url };
      return current;
    },
    prepareSession: async (args) => void calls.push(`prepare ${args.documentTitle}`),
    startLogin: async (account) => void calls.push(`login ${account}`),
    cancelLogin: async () => void calls.push("cancel login"),
    onLoginFinished: (h) => ((handlers.login = h), () => delete handlers.login),
    onMenuOpen: (h) => ((handlers.menu = h), () => delete handlers.menu),
    onChatError: (h) => ((handlers.error = h), () => delete handlers.error),
  };
  return { api, calls, handlers, setStatus: (c: AgentConnection) => (current = c), keyringDown: () => (keyringUp = false) };
}

describe("the agent's connection in the page", () => {
  it("shows the card only once the shell said not connected, and lets it go once connected", async () => {
    const f = fakeApi(off);
    const m = new ConnectionModel(f.api);
    let notified = 0;
    m.subscribe(() => notified++);
    expect(m.showsCard).toBe(false); // no flash before the answer
    await m.refresh();
    expect(m.showsCard).toBe(true);

    expect(await m.connectKey("sk-ant-wrong")).toBe(false);
    expect(m.getSnapshot().error).toMatch(/refused this key/);
    expect(m.showsCard).toBe(true);

    expect(await m.connectKey("  sk-ant-good-abcd\n")).toBe(true);
    expect(m.showsCard).toBe(false);
    expect(describeConnection(m.getSnapshot().connection!)).toBe("Connected with a key ending …abcd");
    expect(JSON.stringify(m.getSnapshot())).not.toContain("sk-ant-good");
    expect(notified).toBeGreaterThan(3);

    await m.forgetKey();
    expect(m.showsCard).toBe(true);
    expect(f.calls).toEqual(["status", "connect false", "connect false", "forget"]);
  });

  it("asks before keeping the key in a file when no keyring answers", async () => {
    const f = fakeApi(off);
    f.keyringDown();
    const m = new ConnectionModel(f.api);
    await m.refresh();
    expect(await m.connectKey("sk-ant-good-abcd")).toBe(false);
    expect(m.getSnapshot().keyringMissing).toBe(true);
    expect(m.getSnapshot().connection?.connected).toBe(false);
    expect(await m.connectKey("sk-ant-good-abcd", true)).toBe(true);
    expect(m.getSnapshot()).toMatchObject({ keyringMissing: false, connection: { keyStorage: "file", connected: true } });
  });

  it("opens from the app menu even when connected, and asks again after an authentication error", async () => {
    const f = fakeApi(withKey);
    const m = new ConnectionModel(f.api);
    const stop = m.attach();
    await m.refresh();
    expect(m.showsCard).toBe(false);
    f.handlers.menu!();
    expect(m.showsCard).toBe(true);
    m.closeCard();
    expect(m.showsCard).toBe(false);

    f.setStatus({ ...withKey, connected: false, problem: "Claude refused the API key or sign-in." });
    f.handlers.error!("Your Claude usage limit has been reached.");
    expect(f.calls.filter((c) => c === "status")).toHaveLength(1);
    f.handlers.error!("Failed to start chat session: Session init failed: Claude refused the API key or sign-in. Open …");
    await m.refresh(); // joins the refresh already running
    expect(f.calls.filter((c) => c === "status")).toHaveLength(2);
    expect(m.showsCard).toBe(true);
    expect(describeConnection(m.getSnapshot().connection!)).toMatch(/^Not connected: the last request was refused/);
    stop();
    expect(f.handlers.menu).toBeUndefined();
  });

  it("keeps the address the shell accepted and shows the one it refused", async () => {
    const m = new ConnectionModel(fakeApi(withKey).api);
    await m.refresh();
    expect(await m.setBaseUrl("http://gateway.example.com")).toBe(false);
    expect(m.getSnapshot().error).toMatch(/https/);
    expect(await m.setBaseUrl(" https://gateway.example.com ")).toBe(true);
    expect(m.getSnapshot().connection?.baseUrl).toBe("https://gateway.example.com");
    expect(await m.setBaseUrl("")).toBe(true);
    expect(m.getSnapshot().connection?.baseUrl).toBeNull();
  });

  it("starts a new conversation's agent ahead only when connected, once per document and folder", async () => {
    const f = fakeApi(off);
    const m = new ConnectionModel(f.api);
    const args = { documentTitle: "Plan", userProvidedDirectory: null, model: null, permissionMode: null };
    await m.refresh();
    m.prepareSession(args);
    expect(f.calls).toEqual(["status"]);
    f.setStatus(withKey);
    await m.refresh();
    m.prepareSession(args);
    m.prepareSession(args);
    m.prepareSession({ ...args, documentTitle: "Budget" });
    m.preparedTaken();
    m.prepareSession({ ...args, documentTitle: "Budget" });
    expect(f.calls.filter((c) => c.startsWith("prepare"))).toEqual(["prepare Plan", "prepare Budget", "prepare Budget"]);
  });

  it("signs in with the Claude account: waits for the browser, then asks the status again", async () => {
    const f = fakeApi(off);
    const m = new ConnectionModel(f.api);
    m.attach();
    await m.refresh();
    await m.startLogin();
    await m.startLogin(); // one at a time
    expect(m.getSnapshot().signingIn).toBe(true);
    f.handlers.login!({ ok: false, message: "Sign-in was cancelled." });
    expect(m.getSnapshot()).toMatchObject({ signingIn: false, loginMessage: "Sign-in was cancelled." });
    await m.startLogin();
    f.setStatus({ ...off, connected: true, method: "account" });
    f.handlers.login!({ ok: true, message: "Signed in with your Claude account." });
    await m.refresh();
    expect(m.getSnapshot()).toMatchObject({ signingIn: false, loginMessage: null });
    expect(describeConnection(m.getSnapshot().connection!)).toBe("Connected with your Claude account");
    expect(m.showsCard).toBe(false);
    expect(f.calls.filter((c) => c.startsWith("login"))).toEqual(["login claudeai", "login claudeai"]);
  });

  it("names every way of being connected", () => {
    const cases: Array<[Partial<AgentConnection>, string]> = [
      [{ method: "environment_key" }, "Connected with ANTHROPIC_API_KEY from the environment"],
      [{ method: "environment_token" }, "Connected with ANTHROPIC_AUTH_TOKEN from the environment"],
      [{ method: "cloud_provider", provider: "bedrock" }, "Connected through Amazon Bedrock"],
      [{ method: "cloud_provider", provider: "vertex" }, "Connected through Google Vertex AI"],
      [{ method: "account" }, "Connected with your Claude account"],
    ];
    for (const [c, text] of cases) expect(describeConnection({ ...off, connected: true, ...c })).toBe(text);
    expect(describeConnection(off)).toBe("Not connected");
    expect(isConnectionError("The agent is not connected yet. Open")).toBe(true);
  });
});
