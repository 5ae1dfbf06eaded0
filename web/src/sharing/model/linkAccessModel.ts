// The two link-access switches and their saving. Presses are applied at once on
// screen, but the service gets one update at a time: a press made while an update
// is on its way is sent after it, so answers arriving out of order can never leave
// the document in an older state, and a failure returns the switches to what the
// service last confirmed (not to whatever was on screen when that press was made).
import { linkAccessUpdate, nextLinkAccess } from "./sharingRules";

interface LinkSwitches {
  view: boolean;
  edit: boolean;
}

type Send = (body: ReturnType<typeof linkAccessUpdate>) => Promise<boolean>;

interface LinkAccessModel {
  subscribe(listener: () => void): () => void;
  getSnapshot(): LinkSwitches;
  press(which: "view" | "edit", on: boolean): void;
  /** The record changed from outside (another window, a reload): it is the confirmed state. */
  reset(confirmed: LinkSwitches): void;
  /** Resolves when nothing is on its way (for tests and closing). */
  settled(): Promise<void>;
}

const same = (a: LinkSwitches, b: LinkSwitches) => a.view === b.view && a.edit === b.edit;

export function createLinkAccessModel(initial: LinkSwitches, send: Send, onSaved?: (body: ReturnType<typeof linkAccessUpdate>) => void): LinkAccessModel {
  let confirmed = initial;
  let shown = initial;
  let running: Promise<void> | null = null;
  const listeners = new Set<() => void>();
  const emit = () => listeners.forEach((l) => l());

  const pump = async () => {
    while (!same(shown, confirmed)) {
      const target = shown;
      const body = linkAccessUpdate(target);
      const ok = await send(body).catch(() => false);
      if (!ok) {
        shown = confirmed;
        emit();
        return;
      }
      confirmed = target;
      onSaved?.(body);
    }
  };

  return {
    subscribe(listener) {
      listeners.add(listener);
      return () => listeners.delete(listener);
    },
    getSnapshot: () => shown,
    press(which, on) {
      shown = nextLinkAccess(shown, which, on);
      emit();
      if (!running) running = pump().finally(() => (running = null));
    },
    reset(next) {
      if (running) {
        // An answer on its way decides; the record it produces comes back here afterwards.
        return;
      }
      confirmed = next;
      if (!same(shown, next)) {
        shown = next;
        emit();
      }
    },
    settled: async () => {
      while (running) await running;
    },
  };
}
