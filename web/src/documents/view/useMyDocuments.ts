import { useEffect, useRef, useState } from "react";
import type { DocumentRecord } from "../../service/documentRecord";
import type { Space } from "../../storage/currentSpace";

export type LoadMyDocuments = () => Promise<{ status: number; data: DocumentRecord[] | null }>;

interface MyDocuments {
  documents: DocumentRecord[];
  isLoading: boolean;
  /** Set when the list shown could not be loaded for the current space. */
  error: string | null;
}

export const LIST_LOAD_ERROR = "Could not load your documents. Please try again.";
export const LIST_STALL_ERROR = "The document list did not arrive in time. Please try again.";
/** A list request unanswered after this long is given up on (a stalled connection never ends by itself). */
const LIST_STALL_MS = 15_000;

// The last list of each space, so coming back home paints it at once while it reloads.
const lastLists = new Map<Space, DocumentRecord[]>();

/**
 * The dashboard's list, reloaded whenever `reloadKey` changes. Only the answer to
 * the latest request is used; a failure keeps the list of the same space but never
 * leaves the other space's list on screen.
 */
export function useMyDocuments(load: LoadMyDocuments, space: Space, enabled: boolean, reloadKey: string, stallMs = LIST_STALL_MS): MyDocuments {
  const [state, setState] = useState<MyDocuments & { space: Space | null }>(() => {
    const last = lastLists.get(space);
    return last ? { documents: last, isLoading: enabled, error: null, space } : { documents: [], isLoading: enabled, error: null, space: null };
  });
  const ticket = useRef(0);
  useEffect(() => {
    const mine = ++ticket.current;
    if (!enabled) {
      lastLists.delete(space);
      setState({ documents: [], isLoading: false, error: null, space });
      return;
    }
    setState((s) => ({ ...s, isLoading: true }));
    const fail = () => setState((s) => (s.space === space ? { ...s, isLoading: false } : { documents: [], isLoading: false, error: LIST_LOAD_ERROR, space }));
    let answered = false;
    const stall = setTimeout(() => {
      if (answered || mine !== ticket.current) return;
      console.error("[DashboardView] the document list did not arrive in time");
      // The list of this space stays as it was; the writer is told it may be stale.
      setState((s) => ({ documents: s.space === space ? s.documents : [], isLoading: false, error: LIST_STALL_ERROR, space }));
    }, stallMs);
    load().then(
      (answer) => {
        answered = true;
        clearTimeout(stall);
        if (mine !== ticket.current) return;
        if (answer.status === 200 && Array.isArray(answer.data)) {
          lastLists.set(space, answer.data);
          setState({ documents: answer.data, isLoading: false, error: null, space });
        } else fail();
      },
      (error) => {
        answered = true;
        clearTimeout(stall);
        console.error("[DashboardView] loading the document list failed", error);
        if (mine === ticket.current) fail();
      },
    );
    return () => clearTimeout(stall);
  }, [load, space, enabled, reloadKey, stallMs]);
  // Another space's list is never shown, not even while this one loads.
  const own = state.space === space;
  return { documents: own ? state.documents : [], isLoading: state.isLoading || !own, error: own ? state.error : null };
}
