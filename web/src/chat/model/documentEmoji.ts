import { documentRecords } from "../../service";

/**
 * Sets a document's emoji for the agent: shown at once, sent to the service, and
 * put back when the service refuses it (the agent then hears of the failure).
 */
export async function changeDocumentEmoji(
  publicID: string,
  emoji: string,
  previous: string,
  show: (emoji: string) => void,
  update: (publicID: string, body: { emojiIcon: string }) => Promise<{ status: number }> = async (id, body) =>
    (await documentRecords.forDocument(id)).update(id, body),
): Promise<void> {
  show(emoji);
  try {
    const answer = await update(publicID, { emojiIcon: emoji });
    if (answer.status < 200 || answer.status >= 300) throw new Error(`the service answered ${answer.status}`);
  } catch (err) {
    show(previous);
    throw err;
  }
}
