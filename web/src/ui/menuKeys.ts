// Keyboard movement inside an open menu: arrows go round the items, Home and End
// jump to the ends. Disabled items are skipped (they cannot act).

/** The index to focus after `key`, or null when the key does not move. */
export function nextMenuIndex(current: number, enabled: boolean[], key: string): number | null {
  const n = enabled.length;
  if (n === 0 || !enabled.some(Boolean)) return null;
  const step = (from: number, dir: 1 | -1) => {
    for (let i = 1; i <= n; i++) {
      const at = (((from + dir * i) % n) + n) % n;
      if (enabled[at]) return at;
    }
    return null;
  };
  switch (key) {
    case "ArrowDown":
      return step(current < 0 ? -1 : current, 1);
    case "ArrowUp":
      return step(current < 0 ? 0 : current, -1);
    case "Home":
      return step(-1, 1);
    case "End":
      return step(0, -1);
    default:
      return null;
  }
}
