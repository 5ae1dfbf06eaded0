// Relative time for lists ("5 mins ago"). A time in the future (clock skew between
// this machine and the service) reads as "0 secs ago", never as a negative age.

function phrase(n: number, unit: string): string {
  return `${n} ${unit}${n === 1 ? "" : "s"} ago`;
}

/** `time` in milliseconds since the epoch, or an ISO 8601 text. */
export function formatTimeAgo(time: number | string, now: number = Date.now()): string {
  const at = typeof time === "number" ? time : Date.parse(time);
  if (!Number.isFinite(at)) return "";
  const seconds = Math.floor(Math.max(0, now - at) / 1000);
  const minutes = Math.floor(seconds / 60);
  const hours = Math.floor(minutes / 60);
  const days = Math.floor(hours / 24);
  const units: [number, string][] = [
    [Math.floor(days / 365.25), "year"],
    [Math.floor(days / 30.44), "month"],
    [Math.floor(days / 7), "week"],
    [days, "day"],
    [hours, "hour"],
    [minutes, "min"],
  ];
  for (const [n, unit] of units) if (n > 0) return phrase(n, unit);
  return phrase(seconds, "sec");
}
