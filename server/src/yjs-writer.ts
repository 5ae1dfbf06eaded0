// Group commit of document updates: while one batch is being written, the updates
// that arrive meanwhile (of any document) queue up and go together in the next one,
// as one transaction of multi-row INSERTs. Under load a round trip to the database
// carries many updates instead of one; when idle a lone update goes at once.
// Batches are written one after another, so each document's rows keep merge order.
import type { Database, SqlValue } from "./storage/database.ts";

/** Rows per INSERT statement: well under either engine's limit on parameters. */
const ROWS_PER_STATEMENT = 400;

interface Pending {
  publicID: string;
  update: Uint8Array;
  settle: (err: Error | null) => void;
}

export class UpdateWriter {
  private queue: Pending[] = [];
  private writing: Promise<void> | null = null;

  constructor(private readonly db: Database) {}

  /** Resolves once the update is committed; rejects if the batch holding it failed. */
  write(publicID: string, update: Uint8Array): Promise<void> {
    return new Promise((resolve, reject) => {
      this.queue.push({ publicID, update, settle: (err) => (err ? reject(err) : resolve()) });
      this.writing ??= this.drain();
    });
  }

  /** Resolves once nothing is queued or being written. */
  async idle(): Promise<void> {
    while (this.writing) await this.writing;
  }

  private async drain(): Promise<void> {
    // The frames read in this same turn of the event loop (from every socket) join
    // the first batch: one write per turn rather than one per frame.
    await new Promise((resolve) => setImmediate(resolve));
    try {
      while (this.queue.length > 0) {
        const batch = this.queue;
        this.queue = [];
        let failure: Error | null = null;
        try {
          await this.insert(batch);
        } catch (err) {
          failure = err instanceof Error ? err : new Error(String(err));
        }
        for (const p of batch) p.settle(failure);
      }
    } finally {
      this.writing = null;
    }
  }

  private async insert(batch: Pending[]): Promise<void> {
    const statement = async (db: Database, rows: Pending[]) => {
      const params: SqlValue[] = [];
      for (const r of rows) params.push(r.publicID, r.update);
      await db.run(`INSERT INTO yjs_updates (public_id, data) VALUES ${rows.map(() => "(?, ?)").join(", ")}`, params);
    };
    if (batch.length <= ROWS_PER_STATEMENT) return statement(this.db, batch);
    await this.db.transaction(async (tx) => {
      for (let i = 0; i < batch.length; i += ROWS_PER_STATEMENT) await statement(tx, batch.slice(i, i + ROWS_PER_STATEMENT));
    });
  }
}
