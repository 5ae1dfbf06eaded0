// Title, emoji and edit time travel as document metadata, not CRDT content.
// The document page feeds this every title and content change; the delays are
// trailing debounces so a burst of typing ends in one request.

const TITLE_LOCAL_DELAY_MS = 200;
const TITLE_SEND_DELAY_MS = 400;
const EDITED_AT_DELAY_MS = 5000;
/** How often the edit time held while typing moves on (see `hold`). */
const EDITED_AT_HOLD_INTERVAL_MS = 1000;

type MetadataUpdate = { title?: string; updatedEditedAt?: string };

interface MetadataSaverDeps {
  /** Updates the page's held record (`updateDocumentMetadata` of the document context). */
  updateLocalRecord(changes: { title: string }): void;
  /** The document update request of the service client. */
  sendUpdate(body: MetadataUpdate): Promise<unknown>;
  /**
   * Keeps an update not yet known to be saved where the next page sends it (heldMetadata):
   * a reload drops requests made as the page goes, and quitting gives the page no event.
   */
  hold?(update: MetadataUpdate): void;
  /** Forgets what a saved update held. */
  release?(update: MetadataUpdate): void;
  /** The current user's rights on the document. */
  permissions(): readonly string[];
  setWindowTitle(title: string): void;
  /** The window title the page found when it opened. */
  baseTitle: string;
  now?: () => Date;
}

function debounce(delay: number, run: () => void) {
  let timer: ReturnType<typeof setTimeout> | null = null;
  return {
    schedule() {
      if (timer) clearTimeout(timer);
      timer = setTimeout(() => {
        timer = null;
        run();
      }, delay);
    },
    cancel() {
      if (timer) clearTimeout(timer);
      timer = null;
    },
    pending() {
      return timer !== null;
    },
  };
}

export class MetadataSaver {
  private pendingTitle: string | null = null;
  private passedTitle: string | null = null;
  private readonly localTitle = debounce(TITLE_LOCAL_DELAY_MS, () => this.passTitleOn());
  private readonly sendTitle = debounce(TITLE_SEND_DELAY_MS, () => this.sendPassedTitle());
  private readonly editedAt = debounce(EDITED_AT_DELAY_MS, () => this.sendEditedAt());
  private editHeldAt = Number.NEGATIVE_INFINITY;

  constructor(private readonly deps: MetadataSaverDeps) {}

  titleChanged(title: string): void {
    this.pendingTitle = title;
    this.deps.hold?.({ title });
    this.localTitle.schedule();
  }

  contentChanged(): void {
    this.editedAt.schedule();
    const now = this.now();
    if (this.deps.hold && now.getTime() - this.editHeldAt >= EDITED_AT_HOLD_INTERVAL_MS && this.mayRecordEdits()) {
      this.editHeldAt = now.getTime();
      this.deps.hold({ updatedEditedAt: now.toISOString() });
    }
  }

  private now(): Date {
    return this.deps.now?.() ?? new Date();
  }

  private mayRecordEdits(): boolean {
    return this.deps.permissions().includes("document::admin");
  }

  private send(body: MetadataUpdate, failure: string): void {
    this.deps.hold?.(body);
    void this.deps.sendUpdate(body).then(
      () => this.deps.release?.(body),
      (error: unknown) => console.error(`[MetadataSaver] ${failure}`, error),
    );
  }

  private passTitleOn(): void {
    if (this.pendingTitle === null) return;
    this.passedTitle = this.pendingTitle;
    this.deps.updateLocalRecord({ title: this.passedTitle });
    this.sendTitle.schedule();
  }

  private sendPassedTitle(): void {
    if (this.passedTitle === null) return;
    const title = this.passedTitle;
    this.deps.setWindowTitle(`${title} - ${this.deps.baseTitle}`);
    this.send({ title }, "title not saved");
  }

  private sendEditedAt(): void {
    if (!this.mayRecordEdits()) return;
    this.editHeldAt = Number.NEGATIVE_INFINITY;
    this.send({ updatedEditedAt: this.now().toISOString() }, "edit time not saved");
  }

  /**
   * Sends at once what is still waiting and goes on following changes. A reload never
   * unmounts the page, so the page calls this when it is hidden; an edit time held back
   * until then would otherwise wait for the next page (see `hold`), and with it the
   * search index's only sign that the text changed.
   */
  sendWaiting(): void {
    const passOn = this.localTitle.pending();
    const titleWaiting = passOn || this.sendTitle.pending();
    const editWaiting = this.editedAt.pending();
    this.localTitle.cancel();
    this.sendTitle.cancel();
    this.editedAt.cancel();
    if (passOn) this.passTitleOn();
    this.sendTitle.cancel();
    if (titleWaiting) this.sendPassedTitle();
    if (editWaiting) this.sendEditedAt();
  }

  /**
   * Sends at once what is still waiting and stops. Leaving a document a moment after
   * renaming or editing it must not drop the new title or the edit time (the list and
   * the search index follow those).
   */
  flush(): void {
    this.sendWaiting();
    this.destroy();
  }

  destroy(): void {
    this.localTitle.cancel();
    this.sendTitle.cancel();
    this.editedAt.cancel();
  }
}
