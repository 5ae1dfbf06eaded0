// What the document's emoji button shows, and how a pick is saved.

/**
 * The record is the one truth once it exists: the agent's `change_emoji`
 * changes the emoji through it too, and a pick kept beside it would hide that
 * change. A pick shows on its own only while the document has no record yet.
 */
export function shownEmoji(record: { emojiIcon?: string | null } | null | undefined, picked: string | null): string {
  return record ? (record.emojiIcon ?? "") : (picked ?? "");
}

/**
 * Shows the chosen emoji at once and sends it; anything but a success answer
 * puts the previous one back.
 */
export async function saveEmoji(
  chosen: string,
  previous: string,
  send: ((emojiIcon: string) => Promise<{ status: number }>) | undefined,
  show: (emoji: string) => void,
): Promise<void> {
  show(chosen);
  if (!send) return;
  try {
    const answer = await send(chosen);
    if (answer.status < 200 || answer.status >= 300) throw new Error(`status ${answer.status}`);
  } catch (error) {
    console.error("Failed to update emoji:", error);
    show(previous);
  }
}
