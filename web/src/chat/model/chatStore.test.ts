import { describe, expect, it, vi } from "vitest";
import { MESSAGES_KEY, THREADS_KEY } from "./chatStore";
import { newMessageId } from "./messageIds";
import { fakeChatStore } from "./testing/fakes";
import type { ChatMessageRecord } from "./types";
import { upsertInto } from "./upsertMessage";

vi.spyOn(console, "error").mockImplementation(() => {});

const T = THREADS_KEY + "doc";
const M = (id: string) => MESSAGES_KEY + id;
const msgs = (...contents: string[]) => JSON.stringify(contents.map((c, i) => ({ id: `m${i}`, role: "user", content: c })));

describe("reading thread lists", () => {
  // [name, stored threads, stored message lists, expected ids in order, expected message keys afterwards, rewritten]
  const cases: Array<{
    name: string;
    threads: unknown;
    messages?: Record<string, string>;
    ids: string[];
    keys?: Record<string, string | undefined>;
    rewritten: boolean;
  }> = [
    {
      name: "an old record takes its agent's id and its messages follow",
      threads: [{ sessionId: "A", agentSessionId: "B", createdAt: 5, title: "t" }],
      messages: { A: msgs("hi") },
      ids: ["B"],
      keys: { A: undefined, B: msgs("hi") },
      rewritten: true,
    },
    {
      name: "messages already under the new id are not overwritten",
      threads: [{ sessionId: "A", agentSessionId: "B", createdAt: 5 }],
      messages: { A: msgs("old"), B: msgs("new") },
      ids: ["B"],
      keys: { A: msgs("old"), B: msgs("new") },
      rewritten: true,
    },
    {
      name: "an empty agentSessionId keeps the session id but is dropped from the record",
      threads: [{ sessionId: "A", agentSessionId: "", createdAt: 5 }],
      ids: ["A"],
      rewritten: true,
    },
    {
      name: "records without a usable id and non-objects are dropped",
      threads: [{ sessionId: "" }, { title: "x" }, "junk", null, [1], { sessionId: "C", createdAt: 1 }],
      ids: ["C"],
      rewritten: false,
    },
    {
      name: "newest first; a missing lastMessageTime sorts by createdAt; ties keep stored order",
      threads: [
        { sessionId: "old", createdAt: 1, lastMessageTime: 10 },
        { sessionId: "tie1", createdAt: 1, lastMessageTime: 20 },
        { sessionId: "byCreated", createdAt: 30 },
        { sessionId: "tie2", createdAt: 2, lastMessageTime: 20 },
      ],
      ids: ["byCreated", "tie1", "tie2", "old"],
      rewritten: false,
    },
    {
      name: "two records that migrate onto one session leave one record",
      threads: [
        { sessionId: "A", agentSessionId: "B", createdAt: 1, lastMessageTime: 5 },
        { sessionId: "B", createdAt: 1, lastMessageTime: 9, title: "kept" },
      ],
      ids: ["B"],
      rewritten: true,
    },
  ];

  it.each(cases)("$name", ({ threads, messages, ids, keys, rewritten }) => {
    const { storage, store } = fakeChatStore();
    storage.map.set(T, JSON.stringify(threads));
    for (const [id, text] of Object.entries(messages ?? {})) storage.map.set(M(id), text);
    const before = storage.map.get(T);
    const list = store.readChatThreads("doc");
    expect(list.map((t) => t.sessionId)).toEqual(ids);
    for (const [id, text] of Object.entries(keys ?? {})) expect(storage.map.get(M(id))).toBe(text);
    if (rewritten) {
      expect(storage.json(T)).toEqual(list);
      expect(storage.map.get(T)).not.toContain("agentSessionId");
    } else {
      expect(storage.map.get(T)).toBe(before);
    }
  });

  it("normalises fields and reads damaged or missing values as empty", () => {
    const { storage, store } = fakeChatStore(() => 777);
    storage.map.set(T, JSON.stringify([{ sessionId: "A", title: 3, directory: "/w" }]));
    expect(store.readChatThreads("doc")).toEqual([{ sessionId: "A", title: null, directory: "/w", lastMessageTime: 777, createdAt: 777 }]);
    storage.map.set(T, "{not json");
    expect(store.readChatThreads("doc")).toEqual([]);
    expect(storage.map.get(T)).toBe("{not json");
    expect(store.readChatThreads("")).toEqual([]);
    expect(store.readChatMessages("nothing")).toEqual([]);
  });

  it("a migrated duplicate keeps the newest time and a known title", () => {
    const { storage, store } = fakeChatStore();
    storage.map.set(
      T,
      JSON.stringify([
        { sessionId: "A", agentSessionId: "B", createdAt: 1, lastMessageTime: 5, title: "first" },
        { sessionId: "B", createdAt: 1, lastMessageTime: 9, title: null },
      ]),
    );
    expect(store.readChatThreads("doc")).toEqual([{ sessionId: "B", title: "first", directory: null, lastMessageTime: 9, createdAt: 1 }]);
  });
});

describe("writing threads and messages", () => {
  it("saveChatThread replaces by session id, deleteChatThread removes the record and its messages", () => {
    const { storage, store } = fakeChatStore();
    const rec = (sessionId: string, lastMessageTime: number, title: string | null = null) => ({
      sessionId,
      title,
      directory: null,
      lastMessageTime,
      createdAt: 1,
    });
    store.saveChatThread("doc", rec("A", 1));
    store.saveChatThread("doc", rec("B", 2));
    store.saveChatThread("doc", rec("A", 3, "named"));
    expect(store.readChatThreads("doc")).toEqual([rec("A", 3, "named"), rec("B", 2)]);
    store.writeChatMessages("A", [{ id: "m", role: "user", content: "x" }]);
    store.deleteChatThread("doc", "A");
    expect(store.readChatThreads("doc").map((t) => t.sessionId)).toEqual(["B"]);
    expect(storage.map.has(M("A"))).toBe(false);
  });

  it("last session: null removes the key", () => {
    const { storage, store } = fakeChatStore();
    store.writeLastChatSession("doc", "S");
    expect(store.readLastChatSession("doc")).toBe("S");
    store.writeLastChatSession("doc", null);
    expect(storage.map.has("tessel-chat-last-session:doc")).toBe(false);
    expect(store.readLastChatSession("doc")).toBeNull();
    store.writeChatPanelExpanded("doc", true);
    expect(store.readChatPanelExpanded("doc")).toBe(true);
    storage.map.set("tessel-chat-panel-expanded:doc", "yes");
    expect(store.readChatPanelExpanded("doc")).toBe(false);
  });

  it("moving messages never loses them: the old key stays when the new one is refused", () => {
    const { storage, store, reported } = fakeChatStore();
    storage.map.set(M("A"), msgs("x".repeat(50)));
    storage.quota = 10;
    store.moveChatMessages("A", "B");
    expect(storage.map.get(M("A"))).toBe(msgs("x".repeat(50)));
    expect(storage.map.has(M("B"))).toBe(false);
    expect(reported).toHaveLength(1);
    storage.quota = Infinity;
    store.moveChatMessages("A", "B");
    expect(storage.map.has(M("A"))).toBe(false);
    expect(storage.map.get(M("B"))).toBe(msgs("x".repeat(50)));
  });

  it("a refused write keeps the earlier list and is reported", () => {
    const { storage, store, reported } = fakeChatStore();
    store.writeChatMessages("S", [{ id: "a", role: "user", content: "short" }]);
    storage.quota = 60;
    expect(store.writeChatMessages("S", [{ id: "a", role: "user", content: "long ".repeat(40) }])).toBe(false);
    expect(store.readChatMessages("S")).toEqual([{ id: "a", role: "user", content: "short" }]);
    expect(reported[0]).toMatch(/^The conversation could not be saved: QuotaExceededError/);
  });
});

describe("large message parts live in IndexedDB", () => {
  const image = "iVBORw0KGgo".repeat(10_000);
  const big = { success: true, content: "0 | # T\n".repeat(3_000) };

  it("stores references in local storage and reads the bytes back", async () => {
    const { storage, blobs, store } = fakeChatStore();
    const list: ChatMessageRecord[] = [
      { id: "u", role: "user", content: "look", attachments: [{ media_type: "image/png", data: image }] },
      { id: "t", role: "assistant", type: "tool_use", toolName: "read_document", toolUseId: "t", toolInput: {}, toolResult: big as never },
      { id: "s", role: "assistant", type: "tool_use", toolName: "x", toolUseId: "s", toolInput: { a: 1 }, toolResult: { success: true } },
    ];
    store.writeChatMessages("S", list);
    const raw = storage.map.get(M("S"))!;
    expect(raw.length).toBeLessThan(1_000);
    expect(store.readChatMessages("S")[1]).not.toHaveProperty("toolResult");
    expect(store.readChatMessages("S")[2].toolResult).toEqual({ success: true });
    // Before IndexedDB has them the values are served from memory, and after as well.
    expect(await store.loadChatMessages("S")).toEqual(list);
    await store.settled();
    expect(blobs.map.size).toBe(2);
    const loaded = await store.loadChatMessages("S");
    expect(loaded).toEqual(list);

    // Writing the loaded list back (a view appending a message) stores no second copy.
    store.writeChatMessages("S", [...loaded, { id: "n", role: "user", content: "next" }]);
    await store.settled();
    expect(blobs.map.size).toBe(2);

    store.removeChatMessages("S");
    await store.settled();
    await Promise.resolve();
    expect(blobs.map.size).toBe(0);
  });

  it("a failed IndexedDB write is reported, and this window still shows the data", async () => {
    const { blobs, store, reported } = fakeChatStore();
    blobs.failPuts = true;
    store.writeChatMessages("S", [{ id: "u", role: "user", content: "", attachments: [{ media_type: "image/png", data: image }] }]);
    await store.settled();
    expect(reported).toEqual(["Chat attachment or tool data could not be saved: disk full"]);
    expect((await store.loadChatMessages("S"))[0].attachments).toEqual([{ media_type: "image/png", data: image }]);
  });
});

describe("message ids and the merge rule", () => {
  it("ids created within one millisecond differ", () => {
    const ids = new Set([1, 2, 3].map(() => newMessageId("msg-", 5_000_000)));
    expect(ids.size).toBe(3);
  });

  it.each([
    {
      name: "a tool entry flushes the streamed text above it",
      list: [] as ChatMessageRecord[],
      add: { id: "r1", role: "assistant", type: "tool_use" } as ChatMessageRecord,
      streaming: "abc",
      expected: [{ role: "assistant", content: "abc" }, { id: "r1" }],
      rest: "",
    },
    {
      name: "an existing id is replaced in place without flushing",
      list: [
        { id: "r1", role: "assistant", type: "tool_use" },
        { id: "x", role: "user", content: "after" },
      ] as ChatMessageRecord[],
      add: { id: "r1", role: "assistant", type: "tool_use", toolError: "bad" } as ChatMessageRecord,
      streaming: "abc",
      expected: [{ id: "r1", toolError: "bad" }, { id: "x" }],
      rest: "abc",
    },
    {
      name: "a text message is appended and leaves the streamed text",
      list: [] as ChatMessageRecord[],
      add: { id: "u", role: "user", content: "hi" } as ChatMessageRecord,
      streaming: "abc",
      expected: [{ id: "u" }],
      rest: "abc",
    },
  ])("$name", ({ list, add, streaming, expected, rest }) => {
    const out = upsertInto(list, add, streaming);
    expect(out.messages).toHaveLength(expected.length);
    out.messages.forEach((m, i) => expect(m).toMatchObject(expected[i]));
    expect(out.streaming).toBe(rest);
  });
});
