// Titles and edit times not yet known to be saved, held in localStorage (written
// synchronously) so the next page can send what a page could not. WebKit stops a page's
// IndexedDB work once a reload starts tearing it down (a transaction begun in pagehide
// never commits), and quitting the app gives the page no event at all: the edit time of
// a burst of typing is therefore held while typing, not only as the page goes.

export interface HeldUpdate {
  title?: string;
  updatedEditedAt?: string;
}

type KeyValue = Pick<Storage, "getItem" | "setItem" | "removeItem">;

const HELD_KEY = "tessel.heldMetadata";

function defaultStorage(): KeyValue | null {
  try {
    return globalThis.localStorage ?? null;
  } catch {
    return null;
  }
}

function readHeld(storage: KeyValue): Record<string, HeldUpdate> {
  let parsed: unknown;
  try {
    parsed = JSON.parse(storage.getItem(HELD_KEY) ?? "{}");
  } catch {
    return {};
  }
  const held: Record<string, HeldUpdate> = {};
  if (!parsed || typeof parsed !== "object" || Array.isArray(parsed)) return held;
  for (const [id, value] of Object.entries(parsed as Record<string, unknown>)) {
    const v = (value ?? {}) as Record<string, unknown>;
    const update: HeldUpdate = {};
    if (typeof v.title === "string") update.title = v.title;
    if (typeof v.updatedEditedAt === "string") update.updatedEditedAt = v.updatedEditedAt;
    if (Object.keys(update).length > 0) held[id] = update;
  }
  return held;
}

function writeHeld(storage: KeyValue, held: Record<string, HeldUpdate>): void {
  try {
    if (Object.keys(held).length === 0) storage.removeItem(HELD_KEY);
    else storage.setItem(HELD_KEY, JSON.stringify(held));
  } catch (error) {
    console.error("[heldMetadata] could not hold the update", error);
  }
}

/** Adds `update` to what is held for the document; later values replace earlier ones. */
export function holdUpdate(publicID: string, update: HeldUpdate, storage = defaultStorage()): void {
  if (!storage) return;
  const held = readHeld(storage);
  held[publicID] = { ...held[publicID], ...update };
  writeHeld(storage, held);
}

/**
 * Drops what `update` saved: the same title, and an edit time no later than the one
 * sent. A title or an edit made after it was sent stays held.
 */
export function releaseUpdate(publicID: string, update: HeldUpdate, storage = defaultStorage()): void {
  if (!storage) return;
  const held = readHeld(storage);
  const current = held[publicID];
  if (!current) return;
  if (update.title !== undefined && current.title === update.title) delete current.title;
  if (update.updatedEditedAt !== undefined && current.updatedEditedAt !== undefined && current.updatedEditedAt <= update.updatedEditedAt)
    delete current.updatedEditedAt;
  if (Object.keys(current).length === 0) delete held[publicID];
  writeHeld(storage, held);
}

/**
 * Sends what earlier pages held, one document after another. Each update is released
 * once its request settles, saved or refused: a refused one is not tried again.
 */
export async function sendHeldUpdates(send: (publicID: string, update: HeldUpdate) => Promise<unknown>, storage = defaultStorage()): Promise<void> {
  if (!storage) return;
  for (const [publicID, update] of Object.entries(readHeld(storage))) {
    try {
      await send(publicID, update);
    } catch (error) {
      console.error(`[heldMetadata] could not send the held update of ${publicID}`, error);
    }
    releaseUpdate(publicID, update, storage);
  }
}
