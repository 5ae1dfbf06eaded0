// Group commit of document updates. A document has at most one write in flight; the
// updates merged meanwhile wait and go together in its next one. Once per turn of
// the event loop, the waiting updates of every document without a write in flight
// leave as one write (multi-row INSERTs, one transaction when several are needed),
// so under load a round trip carries many updates, and documents do not wait for
// each other's writes. Each document's rows keep merge order.
import type { Database, SqlValue } from "./storage/database.ts";

/** Rows per INSERT statement: well under either engine's limit on parameters. */
const ROWS_PER_STATEMENT = 400;

interface Pending {
  publicID: string;
  update: Uint8Array;
  settle: (err: Error | null) => void;
}

export class UpdateWriter {
  private readonly waiting = new Map<string, Pending[]>();
  private readonly writing = new Set<string>();
  private scheduled = false;

  constructor(private readonly db: Database) {}

  /** Resolves once the update is committed; rejects if the write holding it failed. */
  write(publicID: string, update: Uint8Array): Promise<void> {
    return new Promise((resolve, reject) => {
      const list = this.waiting.get(publicID) ?? [];
      list.push({ publicID, update, settle: (err) => (err ? reject(err) : resolve()) });
      this.waiting.set(publicID, list);
      this.schedule();
    });
  }

  private schedule(): void {
    if (this.scheduled) return;
    this.scheduled = true;
    // The frames read in this same turn of the event loop (from every socket) go together.
    setImmediate(() => {
      this.scheduled = false;
      this.flush();
    });
  }

  private flush(): void {
    const batch: Pending[] = [];
    const ids: string[] = [];
    for (const [id, list] of this.waiting) {
      if (this.writing.has(id)) continue;
      batch.push(...list);
      ids.push(id);
    }
    if (batch.length === 0) return;
    for (const id of ids) {
      this.waiting.delete(id);
      this.writing.add(id);
    }
    void this.insert(batch).then(
      () => this.settle(batch, ids, null),
      (err) => this.settle(batch, ids, err instanceof Error ? err : new Error(String(err))),
    );
  }

  private settle(batch: Pending[], ids: string[], failure: Error | null): void {
    for (const id of ids) this.writing.delete(id);
    for (const p of batch) p.settle(failure);
    if (ids.some((id) => this.waiting.has(id))) this.schedule();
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
