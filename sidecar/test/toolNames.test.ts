// The sidecar is bundled on its own, so it keeps a copy of the interface's list of
// document tools; the agent must be offered exactly what the interface carries out.
import assert from "node:assert/strict";
import { test } from "node:test";
import * as web from "../../web/src/agent/toolNames";
import { documentToolServer } from "../src/agent/documentTools";
import { DOCUMENT_SERVER, DOCUMENT_TOOL_PREFIX, DOCUMENT_TOOLS } from "../src/agent/toolNames";

test("the sidecar's copy of the document tools and their server name equals the interface's", () => {
  assert.deepEqual(DOCUMENT_TOOLS, web.DOCUMENT_TOOLS);
  assert.equal(DOCUMENT_SERVER, web.DOCUMENT_SERVER);
  assert.equal(DOCUMENT_TOOL_PREFIX, web.DOCUMENT_TOOL_PREFIX);
});

test("the tool server offers every listed tool and nothing else", () => {
  const server = documentToolServer("s", { call: async () => ({}) } as never) as unknown as { name: string; instance: { _registeredTools: object } };
  assert.equal(server.name, DOCUMENT_SERVER);
  assert.deepEqual(Object.keys(server.instance._registeredTools), [...DOCUMENT_TOOLS]);
});
