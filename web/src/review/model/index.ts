// Review of the agent's changes: records kept in the shared document, accept and reject.
export {
  AGENT_CHANGES_MAP,
  REVIEW_ORIGIN,
  RECORD_ORIGIN,
  changesMap,
  listChanges,
  pendingChanges,
  recordAgentChange,
  resolveRange,
  topLevelDiff,
  type AgentChange,
  type ChangeProvenance,
  type ChangeStatus,
} from "./changes";
export { acceptChanges, rejectChanges, createReviewUndoManager, type DecisionOutcome, type RejectRefusal } from "./decide";
export { runRecorded, REVIEWED_TOOLS } from "./record";
export { beginTurn, currentTurn } from "./turns";
export { readReviewMode, writeReviewMode, onReviewModeChange } from "./mode";
export { reviewPlugin, reviewKey, buildReviewDecorations, changeControls } from "./reviewPlugin";
export { reviewUndoFor } from "./undo";
export { RESTORES_MAP, UPKEEP_ORIGIN } from "./restores";
export { watchReview, pruneDecided, KEPT_DECIDED } from "./upkeep";
export { CHECKPOINT_SAVED, saveCheckpoint, loadCheckpoint, checkpointTurns, restoreCheckpoint, type Checkpoint } from "./checkpoints";
export { rejectionNote, takeRejectionNote } from "./rejectionNote";
