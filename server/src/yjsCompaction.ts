// Folding a document's stored update rows into one snapshot row. Writers keep
// appending meanwhile: the fold is computed outside any transaction, and the short
// transaction that stores it touches only the rows it read. It deletes those by
// their exact seq, never "everything up to": on PostgreSQL a lower seq can commit
// after a higher one was read, and such a row must survive to the next fold.
import * as Y from "yjs";
import type { Database } from "./storage/database.ts";

/** Rows folded per pass; a document with more is folded again on a later pass. */
export const MAX_ROWS_PER_FOLD = 1000;

/** Folds the oldest rows of `publicID`; answers how many rows the snapshot replaced (0: nothing done). */
export async function compactDocument(db: Database, publicID: string): Promise<number> {
  const rows = await db.all<{ seq: number; data: Uint8Array }>(
    `SELECT seq, data FROM yjs_updates WHERE public_id = ? ORDER BY seq LIMIT ${MAX_ROWS_PER_FOLD}`,
    [publicID],
  );
  if (rows.length < 2) return 0;
  const scratch = new Y.Doc({ gc: true });
  Y.applyUpdate(scratch, Y.mergeUpdates(rows.map((r) => r.data)));
  // Pending items (whose dependencies are not stored yet) stay in the encoding.
  const snapshot = Y.encodeStateAsUpdate(scratch);
  scratch.destroy();

  const last = rows[rows.length - 1]!.seq;
  const older = rows.slice(0, -1).map((r) => r.seq);
  return db.transaction(async (tx) => {
    // The snapshot takes the place of the newest row it covers. If that row is gone,
    // another fold (or a forget) got there first: leave everything to it.
    const replaced = await tx.run("UPDATE yjs_updates SET data = ? WHERE seq = ? AND public_id = ?", [snapshot, last, publicID]);
    if (replaced.changes === 0) return 0;
    for (let i = 0; i < older.length; i += 500) {
      const chunk = older.slice(i, i + 500);
      await tx.run(`DELETE FROM yjs_updates WHERE public_id = ? AND seq IN (${chunk.map(() => "?").join(",")})`, [publicID, ...chunk]);
    }
    return rows.length;
  });
}
