// Review of the agent's changes: records kept in the shared document, accept and reject.
export { changesMap, listChanges, pendingChanges, recordAgentChange, type AgentChange } from "./changes";
export { acceptChanges, rejectChanges } from "./decide";
export { runRecorded, REVIEWED_TOOLS } from "./record";
export { beginTurn, currentTurn } from "./turns";
export { readReviewMode, writeReviewMode, onReviewModeChange } from "./mode";
export { reviewPlugin } from "./reviewPlugin";
export { reviewUndoFor } from "./undo";
export { watchReview } from "./upkeep";
export { CHECKPOINT_SAVED, saveCheckpoint, loadCheckpoint, checkpointTurns, restoreCheckpoint } from "./checkpoints";
export { rejectionNote } from "./rejectionNote";
