import "fake-indexeddb/auto";
import { describe, expect, it } from "vitest";
import type { DocumentSyncApi } from "./api";
import { DocumentManager, type DocumentManagerConfig } from "./DocumentManager";
import { DocumentManagerRegistry, type RegistryEnvironment } from "./DocumentManagerRegistry";

const api = {} as DocumentSyncApi;

function env(overrides: Partial<RegistryEnvironment> = {}): RegistryEnvironment {
  return {
    isCurrentSpaceLocal: () => false,
    isSignedIn: () => true,
    apiClient: api,
    baseURL: () => "http://127.0.0.1:8787",
    token: () => "tok",
    hasLocalRecord: async () => false,
    ...overrides,
  };
}

/** Managers whose initialise and destroy are observable and controllable. */
function recordingRegistry(environment = env()) {
  const configs: DocumentManagerConfig[] = [];
  const inits: { resolve: () => void; reject: (e: Error) => void }[] = [];
  const destroyed: string[] = [];
  const registry = new DocumentManagerRegistry(environment, (config) => {
    configs.push(config);
    const manager = new DocumentManager(config);
    manager.initialize = () => new Promise<void>((resolve, reject) => inits.push({ resolve, reject }));
    manager.destroy = async () => void destroyed.push(config.publicID);
    return manager;
  });
  return { registry, configs, inits, destroyed };
}

describe("DocumentManagerRegistry", () => {
  it("shares one manager by reference count", () => {
    const { registry, destroyed } = recordingRegistry();
    const first = registry.acquire("d1");
    expect(registry.acquire("d1", { enableWebSocket: false })).toBe(first);
    expect(first.config.enableWebSocket).toBe(true);
    registry.release("d1");
    expect(registry.get("d1")).toBe(first);
    expect(destroyed).toEqual([]);
    registry.release("d1");
    expect(registry.get("d1")).toBeNull();
    expect(destroyed).toEqual(["d1"]);
    registry.release("d1");
    registry.release("never-acquired");
    expect(destroyed).toEqual(["d1"]);
  });

  it("runs one initialisation for concurrent callers and retries after a failure", async () => {
    const { registry, inits } = recordingRegistry();
    registry.acquire("d1");
    const a = registry.ensureInitialized("d1");
    const b = registry.ensureInitialized("d1");
    expect(inits).toHaveLength(1);
    inits[0].reject(new Error("boom"));
    await expect(a).rejects.toThrow("boom");
    await expect(b).rejects.toThrow("boom");

    const c = registry.ensureInitialized("d1");
    expect(inits).toHaveLength(2);
    inits[1].resolve();
    await c;
    await registry.ensureInitialized("d1");
    await registry.ensureInitialized("unknown");
    expect(inits).toHaveLength(2);
  });

  it.each([
    ["signed in, cloud space", "d1", env(), true],
    ["signed in, local space", "d1", env({ isCurrentSpaceLocal: () => true }), true],
    ["signed out, cloud space", "d1", env({ isSignedIn: () => false }), true],
    ["signed out, local space", "d1", env({ isSignedIn: () => false, isCurrentSpaceLocal: () => true }), false],
    ["the standalone editor", "editor-main", env(), false],
    ["an empty id", "", env(), false],
  ])("%s: cloud manager = %s", (_label, id, environment, cloud) => {
    const { registry, configs } = recordingRegistry(environment);
    registry.acquire(id);
    expect(configs[0].apiClient !== undefined).toBe(cloud);
    expect(configs[0].websocketURL).toBe(cloud ? `ws://127.0.0.1:8787/ws/document/${id}?token=tok` : undefined);
  });

  it("a purely local manager never contacts the service", async () => {
    const touched: string[] = [];
    const spyApi = new Proxy({}, { get: (_t, key) => void touched.push(String(key)) }) as DocumentSyncApi;
    let sockets = 0;
    const registry = new DocumentManagerRegistry(
      env({
        isSignedIn: () => false,
        isCurrentSpaceLocal: () => true,
        apiClient: spyApi,
        createSocket: () => {
          sockets++;
          throw new Error("no sockets here");
        },
      }),
    );
    const manager = registry.acquire("some-cloud-looking-id");
    await registry.ensureInitialized("some-cloud-looking-id");
    expect(manager.getState()).toMatchObject({ isLoading: false, error: null, isLocalDocument: true });
    expect(touched).toEqual([]);
    expect(sockets).toBe(0);
    registry.release("some-cloud-looking-id");
  });
});
