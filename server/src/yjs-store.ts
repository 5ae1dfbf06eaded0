// Durable CRDT state of every cloud document. Each incoming update is written to
// SQLite before it is relayed, so a crash after a client saw its edit echoed to
// others never loses it. A document's rows are folded into one snapshot once
// they pile up, keeping loads cheap.
import * as Y from "yjs";
import type { Db } from "./db.ts";

const COMPACT_AFTER_ROWS = 200;

export type UpdateListener = (publicID: string, update: Uint8Array, origin: unknown) => void;

export class YjsStore {
  private readonly docs = new Map<string, Y.Doc>();
  private readonly rowCounts = new Map<string, number>();
  private readonly listeners = new Set<UpdateListener>();
  private readonly insert;
  private readonly selectAll;
  private readonly countRows;
  private readonly deleteAll;

  constructor(private readonly db: Db) {
    db.exec(`CREATE TABLE IF NOT EXISTS yjs_updates (
      seq INTEGER PRIMARY KEY AUTOINCREMENT,
      public_id TEXT NOT NULL,
      data BLOB NOT NULL
    );
    CREATE INDEX IF NOT EXISTS yjs_updates_by_doc ON yjs_updates (public_id, seq);`);
    this.insert = db.prepare("INSERT INTO yjs_updates (public_id, data) VALUES (?, ?)");
    this.selectAll = db.prepare("SELECT data FROM yjs_updates WHERE public_id = ? ORDER BY seq");
    this.countRows = db.prepare("SELECT COUNT(*) AS n FROM yjs_updates WHERE public_id = ?");
    this.deleteAll = db.prepare("DELETE FROM yjs_updates WHERE public_id = ?");
  }

  /** The live shared document, loaded from SQLite on first use. */
  getDoc(publicID: string): Y.Doc {
    let doc = this.docs.get(publicID);
    if (doc) return doc;
    doc = new Y.Doc({ gc: true });
    const rows = this.selectAll.all(publicID) as { data: Buffer }[];
    if (rows.length > 0) {
      Y.applyUpdate(doc, Y.mergeUpdates(rows.map((r) => new Uint8Array(r.data))));
    }
    this.rowCounts.set(publicID, rows.length);
    this.docs.set(publicID, doc);
    return doc;
  }

  hasState(publicID: string): boolean {
    return (this.countRows.get(publicID) as { n: number }).n > 0;
  }

  onUpdate(listener: UpdateListener): () => void {
    this.listeners.add(listener);
    return () => this.listeners.delete(listener);
  }

  /**
   * Merges an update and returns what it changed (empty when it was
   * redundant: a client resending what we hold is neither stored nor relayed).
   * Throws, touching nothing, when the update cannot be decoded.
   */
  applyUpdate(publicID: string, update: Uint8Array, origin: unknown = null): Uint8Array {
    if (update.length === 0) return update;
    checkUpdate(update);
    return this.change(publicID, origin, (doc) => Y.applyUpdate(doc, update, origin));
  }

  /** Applies a change made inside one transaction and stores what it changed. */
  change(publicID: string, origin: unknown, mutate: (doc: Y.Doc) => void): Uint8Array {
    const doc = this.getDoc(publicID);
    const captured: Uint8Array[] = [];
    const capture = (update: Uint8Array) => void captured.push(update);
    doc.on("update", capture);
    try {
      doc.transact(() => mutate(doc), origin);
    } finally {
      doc.off("update", capture);
    }
    if (captured.length === 0) return new Uint8Array();
    const effective = captured.length === 1 ? captured[0]! : Y.mergeUpdates(captured);
    this.persist(publicID, effective);
    for (const listener of this.listeners) listener(publicID, effective, origin);
    return effective;
  }

  stateVector(publicID: string): Uint8Array {
    return Y.encodeStateVector(this.getDoc(publicID));
  }

  /** What a peer holding `stateVector` lacks; the whole state when it is empty. */
  diff(publicID: string, stateVector?: Uint8Array): Uint8Array {
    const doc = this.getDoc(publicID);
    return stateVector && stateVector.length > 0 ? Y.encodeStateAsUpdate(doc, stateVector) : Y.encodeStateAsUpdate(doc);
  }

  /** Drops a document's state, e.g. when the document itself is deleted. */
  forget(publicID: string): void {
    this.deleteAll.run(publicID);
    this.docs.get(publicID)?.destroy();
    this.docs.delete(publicID);
    this.rowCounts.delete(publicID);
  }

  /**
   * Merges an update another instance has already stored into the copy held here, if
   * one is loaded (one loaded later reads it from storage), and tells the listeners
   * without storing it again. Returns what it changed.
   */
  applyStored(publicID: string, update: Uint8Array, origin: unknown): Uint8Array {
    const doc = this.docs.get(publicID);
    if (!doc || update.length === 0) return new Uint8Array();
    const captured: Uint8Array[] = [];
    const capture = (u: Uint8Array) => void captured.push(u);
    doc.on("update", capture);
    try {
      Y.applyUpdate(doc, update, origin);
    } finally {
      doc.off("update", capture);
    }
    if (captured.length === 0) return new Uint8Array();
    const effective = captured.length === 1 ? captured[0]! : Y.mergeUpdates(captured);
    for (const listener of this.listeners) listener(publicID, effective, origin);
    return effective;
  }

  /** Reads loaded documents (all, or one) again from storage, e.g. after missing other instances' news. */
  refreshLoaded(origin: unknown, only?: string): void {
    for (const publicID of only === undefined ? Array.from(this.docs.keys()) : [only]) {
      if (!this.docs.has(publicID)) continue;
      const rows = this.selectAll.all(publicID) as { data: Buffer }[];
      if (rows.length > 0) this.applyStored(publicID, Y.mergeUpdates(rows.map((r) => new Uint8Array(r.data))), origin);
    }
  }

  /** Releases in-memory copies; the next access reloads from SQLite. */
  evict(publicID: string): void {
    this.docs.get(publicID)?.destroy();
    this.docs.delete(publicID);
    this.rowCounts.delete(publicID);
  }

  private persist(publicID: string, update: Uint8Array): void {
    this.insert.run(publicID, update);
    const rows = (this.rowCounts.get(publicID) ?? 0) + 1;
    this.rowCounts.set(publicID, rows);
    if (rows < COMPACT_AFTER_ROWS) return;
    // The update is stored: folding rows is housekeeping and must not fail its relay.
    try {
      this.compact(publicID);
    } catch (err) {
      console.error(`[server] compaction of ${publicID} put off:`, (err as Error).message);
    }
  }

  // Folds the stored rows, not the memory copy: another instance sharing the storage
  // may have stored updates this one has not received yet, and they must survive.
  // Immediate: the write lock is taken up front, waiting for it like any write; a
  // read turning into a write after another process wrote would fail at once instead.
  private compact(publicID: string): void {
    this.db.transaction(() => {
      const rows = this.db
        .prepare("SELECT seq, data FROM yjs_updates WHERE public_id = ? ORDER BY seq")
        .all(publicID) as { seq: number; data: Buffer }[];
      if (rows.length < 2) return;
      const folded = new Y.Doc({ gc: true });
      Y.applyUpdate(folded, Y.mergeUpdates(rows.map((r) => new Uint8Array(r.data))));
      const merged = Y.encodeStateAsUpdate(folded);
      folded.destroy();
      this.db.prepare("DELETE FROM yjs_updates WHERE public_id = ? AND seq <= ?").run(publicID, rows[rows.length - 1]!.seq);
      this.insert.run(publicID, merged);
    }).immediate();
    this.rowCounts.set(publicID, 1);
  }
}

/**
 * Throws unless `update` decodes whole. Yjs integrates an update's items before it
 * reads the delete set at its end, so a truncated update would change the live
 * document, then throw before anything is stored: the memory copy would run ahead
 * of SQLite and later edits building on it would be lost at the next restart.
 */
export function checkUpdate(update: Uint8Array): void {
  try {
    Y.decodeUpdate(update);
    // Reading is not integrating: an update must also apply on its own.
    // A fixed guid: a random one costs more than checking a keystroke's update.
    Y.applyUpdate(new Y.Doc({ gc: false, guid: "check" }), update);
  } catch (err) {
    throw new Error(`malformed update: ${(err as Error).message}`);
  }
}

/** A new document: an empty title followed by one empty paragraph. */
export function seedEmptyDocument(doc: Y.Doc): void {
  const fragment = doc.getXmlFragment("prosemirror");
  if (fragment.length > 0) return;
  fragment.insert(0, [new Y.XmlElement("title"), new Y.XmlElement("paragraph")]);
}
