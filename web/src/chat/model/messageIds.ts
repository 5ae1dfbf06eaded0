// Message ids are "<prefix><milliseconds>". Two messages created within one
// millisecond (a flushed text and the tool entry after it) must not share an id,
// or an upsert of one replaces the other; so the number never repeats in a window.
let last = 0;

function uniqueMillis(now: number = Date.now()): number {
  last = now > last ? now : last + 1;
  return last;
}

export function newMessageId(prefix = "msg-", now?: number): string {
  return `${prefix}${uniqueMillis(now)}`;
}
