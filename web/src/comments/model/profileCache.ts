// Public profiles of comment authors, fetched in batches and cached.

export interface CommentAuthorProfile {
  publicID: string | null;
  firstName: string | null;
  lastName: string | null;
  profilePictureUrl: string | null;
}

export interface ProfileEntry {
  /** Null when the service knows no such user (or nothing is known yet). */
  profile: CommentAuthorProfile | null;
  loading: boolean;
  error: string | null;
  timestamp: number;
  isPermanentError: boolean;
  /** Failed attempts in a row, for the back-off. */
  failures: number;
}

export type FetchProfiles = (ids: string[]) => Promise<{ status: number; data: unknown }>;

export const PROFILE_FRESH_MS = 300_000;
const BATCH_DELAY_MS = 50;
/** The service refuses more ids than this in one request. */
export const MAX_BATCH_IDS = 100;
const BACKOFF_BASE_MS = 1_000;
const BACKOFF_MAX_MS = 60_000;

export const LOADING_ENTRY: ProfileEntry = Object.freeze({ profile: null, loading: true, error: null, timestamp: 0, isPermanentError: false, failures: 0 });

function backoffMs(failures: number): number {
  return Math.min(BACKOFF_BASE_MS * 2 ** Math.max(0, failures - 1), BACKOFF_MAX_MS);
}

interface ProfileCacheOptions {
  now?: () => number;
  setTimer?: (fn: () => void, ms: number) => unknown;
  clearTimer?: (handle: unknown) => void;
}

export class ProfileCache {
  private readonly entries = new Map<string, ProfileEntry>();
  private readonly queue = new Set<string>();
  private readonly listeners = new Set<() => void>();
  private timer: unknown = null;
  private readonly now: () => number;
  private readonly setTimer: (fn: () => void, ms: number) => unknown;
  private readonly clearTimer: (handle: unknown) => void;

  constructor(
    private readonly fetchProfiles: FetchProfiles,
    options: ProfileCacheOptions = {},
  ) {
    this.now = options.now ?? Date.now;
    this.setTimer = options.setTimer ?? ((fn, ms) => setTimeout(fn, ms));
    this.clearTimer = options.clearTimer ?? ((h) => clearTimeout(h as ReturnType<typeof setTimeout>));
  }

  /** The cached entry, without asking for anything. */
  peek(id: string): ProfileEntry | undefined {
    return this.entries.get(id);
  }

  /**
   * The entry for `id`, queueing a fetch when it is missing, stale, or failed
   * and its back-off has passed. A permanent failure is never asked again.
   */
  request(id: string): ProfileEntry {
    const entry = this.entries.get(id);
    if (!id) return entry ?? LOADING_ENTRY;
    if (entry && this.isSettled(entry)) return entry;
    if (!this.queue.has(id)) {
      this.queue.add(id);
      if (this.timer !== null) this.clearTimer(this.timer);
      this.timer = this.setTimer(() => void this.flush(), BATCH_DELAY_MS);
    }
    return entry ?? LOADING_ENTRY;
  }

  subscribe(listener: () => void): () => void {
    this.listeners.add(listener);
    return () => this.listeners.delete(listener);
  }

  private isSettled(entry: ProfileEntry): boolean {
    if (entry.loading || entry.isPermanentError) return true;
    const age = this.now() - entry.timestamp;
    if (entry.error) return age < backoffMs(entry.failures);
    return age < PROFILE_FRESH_MS;
  }

  private set(id: string, entry: ProfileEntry): void {
    this.entries.set(id, entry);
  }

  private notify(): void {
    this.listeners.forEach((l) => l());
  }

  /** Sends the queued ids, at most MAX_BATCH_IDS per request. */
  async flush(): Promise<void> {
    this.timer = null;
    const ids = [...this.queue];
    this.queue.clear();
    if (ids.length === 0) return;
    for (const id of ids) {
      const prev = this.entries.get(id);
      this.set(id, { ...(prev ?? LOADING_ENTRY), loading: true });
    }
    this.notify();
    const batches: string[][] = [];
    for (let i = 0; i < ids.length; i += MAX_BATCH_IDS) batches.push(ids.slice(i, i + MAX_BATCH_IDS));
    await Promise.all(batches.map((batch) => this.fetchBatch(batch)));
  }

  private async fetchBatch(ids: string[]): Promise<void> {
    let outcome: { profiles: Map<string, CommentAuthorProfile> } | { error: string; permanent: boolean };
    try {
      const answer = await this.fetchProfiles(ids);
      if (answer.status === 200) {
        const list = Array.isArray(answer.data) ? (answer.data as Partial<CommentAuthorProfile>[]) : [];
        const profiles = new Map<string, CommentAuthorProfile>();
        for (const p of list) {
          if (p && typeof p.publicID === "string") {
            profiles.set(p.publicID, {
              publicID: p.publicID,
              firstName: p.firstName ?? null,
              lastName: p.lastName ?? null,
              profilePictureUrl: p.profilePictureUrl ?? null,
            });
          }
        }
        outcome = { profiles };
      } else {
        outcome = { error: `Failed to fetch profiles: ${answer.status}`, permanent: answer.status === 400 };
      }
    } catch (error) {
      outcome = { error: error instanceof Error && error.message ? error.message : "Unknown error", permanent: false };
    }
    const at = this.now();
    for (const id of ids) {
      const prev = this.entries.get(id);
      if ("profiles" in outcome) {
        this.set(id, { profile: outcome.profiles.get(id) ?? null, loading: false, error: null, timestamp: at, isPermanentError: false, failures: 0 });
      } else {
        this.set(id, {
          profile: prev?.profile ?? null,
          loading: false,
          error: outcome.error,
          timestamp: at,
          isPermanentError: outcome.permanent,
          failures: (prev?.failures ?? 0) + 1,
        });
      }
    }
    this.notify();
  }
}

const FIRST_NAMES = ["Alice", "Bob", "Charlie", "Diana", "Eve", "Frank", "Grace", "Henry"];
const LAST_NAMES = ["Smith", "Johnson", "Williams", "Brown", "Jones", "Garcia", "Miller", "Davis"];
const STUB_COLOURS = ["#4c6ef5", "#12b886", "#f76707", "#ae3ec9", "#e64980", "#1098ad", "#74b816", "#f59f00"];

function hash(text: string): number {
  let h = 2166136261;
  for (let i = 0; i < text.length; i++) h = Math.imul(h ^ text.charCodeAt(i), 16777619);
  return h >>> 0;
}

/** A made-up profile per id (the standalone page has no service); the picture is drawn locally. */
function stubProfile(id: string): CommentAuthorProfile {
  const h = hash(id);
  const firstName = FIRST_NAMES[h % 8];
  const lastName = LAST_NAMES[(h >>> 3) % 8];
  const colour = STUB_COLOURS[(h >>> 6) % 8];
  const svg = `<svg xmlns="http://www.w3.org/2000/svg" width="64" height="64"><circle cx="32" cy="32" r="32" fill="${colour}"/><text x="32" y="41" font-family="sans-serif" font-size="24" font-weight="600" fill="#fff" text-anchor="middle">${firstName[0]}${lastName[0]}</text></svg>`;
  return { publicID: id, firstName, lastName, profilePictureUrl: `data:image/svg+xml,${encodeURIComponent(svg)}` };
}

export const stubFetchProfiles: FetchProfiles = (ids) => new Promise((resolve) => setTimeout(() => resolve({ status: 200, data: ids.map(stubProfile) }), 100));
