// Title, emoji and edit time travel as document metadata, not CRDT content.
// The document page feeds this every title and content change; the delays are
// trailing debounces so a burst of typing ends in one request.

const TITLE_LOCAL_DELAY_MS = 200;
const TITLE_SEND_DELAY_MS = 400;
const EDITED_AT_DELAY_MS = 5000;

interface MetadataSaverDeps {
  /** Updates the page's held record (`updateDocumentMetadata` of the document context). */
  updateLocalRecord(changes: { title: string }): void;
  /** The document update request of the service client. */
  sendUpdate(body: { title?: string; updatedEditedAt?: string }): Promise<unknown>;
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

  constructor(private readonly deps: MetadataSaverDeps) {}

  titleChanged(title: string): void {
    this.pendingTitle = title;
    this.localTitle.schedule();
  }

  contentChanged(): void {
    this.editedAt.schedule();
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
    void this.deps.sendUpdate({ title }).catch((error: unknown) => console.error("[MetadataSaver] title not saved", error));
  }

  private sendEditedAt(): void {
    if (!this.deps.permissions().includes("document::admin")) return;
    const updatedEditedAt = (this.deps.now?.() ?? new Date()).toISOString();
    void this.deps.sendUpdate({ updatedEditedAt }).catch((error: unknown) => console.error("[MetadataSaver] edit time not saved", error));
  }

  /**
   * Sends at once what is still waiting and goes on following changes. A reload or a
   * closed window never unmounts the page, so the page calls this when it is hidden;
   * an edit time held back until then would otherwise be lost, and with it the search
   * index's only sign that the text changed.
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
