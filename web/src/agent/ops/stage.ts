import type { EditorState, Transaction } from "prosemirror-state";
import type { Node as PMNode } from "prosemirror-model";
import { normalizeTransaction, validateDocChange } from "../../document";
import { fail, type ToolResult } from "../result";
import { failureText, validationFailureText } from "./common";
import { dispatchAgent, type EditorViewLike, type OperationTarget } from "./context";

/**
 * A scratch view over the document's current state. An operation dispatches
 * its steps here; they reach the editor or the shared document only once the
 * whole operation has succeeded, as one transaction. So both modes run the
 * same edit code over the same line model, and a failure changes nothing.
 */
class EditStage implements EditorViewLike {
  private current: EditorState;
  private readonly combined: Transaction;

  constructor(base: EditorState) {
    this.current = base;
    this.combined = base.tr;
  }

  get state(): EditorState {
    return this.current;
  }

  dispatch(tr: Transaction): void {
    for (const step of tr.steps) this.combined.step(step);
    this.current = this.current.apply(tr);
  }

  get transaction(): Transaction {
    return this.combined;
  }
}

function baseState(target: OperationTarget): EditorState {
  return target.mode === "view" ? target.view.state : target.accessor.state;
}

// The last tree each editor or accessor committed after validation. Blocks an
// edit leaves alone stay the very same nodes, so the next operation checks
// only what differs from this tree (its own edit, and anyone's typing since)
// instead of the whole document.
const lastValidated = new WeakMap<object, PMNode>();

function targetKey(target: OperationTarget): object {
  // An accessor serves one operation; the shared document outlives it.
  return target.mode === "view" ? target.view : target.accessor.yDoc;
}

function validationFailure(target: OperationTarget, doc: PMNode): string | null {
  const valid = lastValidated.get(targetKey(target));
  return valid ? failureText(validateDocChange(valid, doc)) : validationFailureText(doc);
}

/**
 * Runs `edit` on a stage and commits what it did when it succeeds. Before the
 * commit, lists the edit left touching are joined and the tree is validated:
 * neither the editor nor the shared document ever receives a tree the
 * validation refuses.
 */
export function runStaged(target: OperationTarget, edit: (view: EditorViewLike) => ToolResult): ToolResult {
  const stage = new EditStage(baseState(target));
  const result = edit(stage);
  if (!result.success || !stage.transaction.docChanged) return result;
  let failure = validationFailure(target, stage.state.doc);
  if (failure) {
    const repair = normalizeTransaction(stage.state, true);
    if (repair.docChanged) {
      stage.dispatch(repair);
      failure = validationFailure(target, stage.state.doc);
    }
  }
  if (failure) return fail(failure);
  commit(target, stage.transaction);
  // The committed tree is the transaction's own unless a plugin appended to it;
  // only a tree known to be the checked one may serve as the next base.
  const committed = baseState(target).doc;
  if (committed === stage.transaction.doc || committed.eq(stage.state.doc)) lastValidated.set(targetKey(target), committed);
  else lastValidated.delete(targetKey(target));
  return result;
}

function commit(target: OperationTarget, tr: Transaction): void {
  if (target.mode === "view") {
    dispatchAgent(target.view, tr);
  } else {
    target.accessor.apply(tr);
    target.accessor.syncToYDoc();
  }
}
