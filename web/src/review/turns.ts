import { randomUuid } from "../document";

// The turn each chat session is in, by session id. The chat thread starts a
// turn when it sends the user's message; the background executor, running in
// the same page, reads the same entry, so a turn's changes share one id in
// either mode.
const turns = new Map<string, string>();

export function beginTurn(chatSessionId: string, turnId: string): void {
  turns.set(chatSessionId, turnId);
}

/** The session's current turn; a session taken up after a reload gets a fresh one. */
export function currentTurn(chatSessionId: string): string {
  let turn = turns.get(chatSessionId);
  if (!turn) {
    turn = randomUuid();
    turns.set(chatSessionId, turn);
  }
  return turn;
}
