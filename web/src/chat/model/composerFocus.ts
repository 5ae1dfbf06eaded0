// A request for the chat composer to take the focus, made when the panel is opened
// from the keyboard. The composer may mount a few frames later (the panel renders
// its thread first), so the request waits until a composer claims it.

type Claimer = () => boolean;

export function createComposerFocus() {
  let pending = false;
  const claimers = new Set<Claimer>();
  const offer = () => {
    for (const claim of claimers) {
      if (claim()) {
        pending = false;
        return;
      }
    }
  };
  return {
    /** Asks the next composer able to take the focus to take it. */
    request() {
      pending = true;
      offer();
    },
    /** Drops an unclaimed request (the panel closed before a composer showed). */
    cancel() {
      pending = false;
    },
    get pending() {
      return pending;
    },
    /** A composer registers how it takes the focus; false while it cannot (disabled). */
    register(claim: Claimer): () => void {
      claimers.add(claim);
      if (pending) offer();
      return () => claimers.delete(claim);
    },
  };
}

export const composerFocus = createComposerFocus();
