import { randomUuid } from "../../document";

// The turn each chat session is in, by session id. The chat thread starts a
// turn when it sends the user's message (the turn's id is that message's id);
// the background executor, running in the same page, reads the same entry, so
// a turn's changes share one id in either mode.
const turns = new Map<string, string>();
const unknown = new Map<string, string>();

export function beginTurn(chatSessionId: string, turnId: string): void {
  turns.set(chatSessionId, turnId);
}

/**
 * The session's current turn. A session taken up after a reload has no entry
 * yet: its turn is its last user message in the chat's store
 * (`lastUserMessageId`), so its changes still belong to the message the chat
 * shows them under. Only when the store has none either does the session get
 * a stand-in id, asked for again on the next call.
 */
export function currentTurn(chatSessionId: string, lastUserMessageId?: () => string | undefined): string {
  const turn = turns.get(chatSessionId);
  if (turn) return turn;
  const stored = lastUserMessageId?.();
  if (stored) {
    turns.set(chatSessionId, stored);
    return stored;
  }
  let standIn = unknown.get(chatSessionId);
  if (!standIn) {
    standIn = randomUuid();
    unknown.set(chatSessionId, standIn);
  }
  return standIn;
}
