/** "<n> secs ago" up to a minute, then minutes, hours and days; after 30 days the local date. */
export function timeAgo(timestamp: string, now: Date = new Date()): string {
  const at = new Date(timestamp);
  if (Number.isNaN(at.getTime())) return "";
  const secs = Math.max(0, Math.floor((now.getTime() - at.getTime()) / 1000));
  if (secs < 60) return `${secs} secs ago`;
  if (secs < 3600) return `${Math.floor(secs / 60)} min ago`;
  if (secs < 86400) return `${Math.floor(secs / 3600)} hours ago`;
  if (secs < 30 * 86400) return `${Math.floor(secs / 86400)} days ago`;
  return at.toLocaleDateString();
}

// One clock for every comment's "… ago", ticking while someone reads it.
const CLOCK_MS = 15_000;
const readers = new Set<() => void>();
let clockTimer: ReturnType<typeof setInterval> | null = null;
let tick = Date.now();

export function subscribeClock(listener: () => void): () => void {
  readers.add(listener);
  if (!clockTimer) {
    clockTimer = setInterval(() => {
      tick = Date.now();
      readers.forEach((l) => l());
    }, CLOCK_MS);
  }
  return () => {
    readers.delete(listener);
    if (readers.size === 0 && clockTimer) {
      clearInterval(clockTimer);
      clockTimer = null;
    }
  };
}

export const clockTick = () => tick;
