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
