/**
 * Transaction metadata key set (to `true`) on every editor transaction the
 * agent dispatches, so the editor can highlight the agent's changes.
 */
export const AGENT_TRANSACTION_META = "tesselAgentEdit";

/** Origin of shared-document transactions written by headless agent edits. */
export const AGENT_YJS_ORIGIN = "tessel-agent";
