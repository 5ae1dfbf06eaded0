// Title, edit time and emoji of the open document, saved to its records (the
// local store or the service, by where the document lives).
import { useEffect, useMemo, useRef } from "react";
import { useDocumentState } from "../../documents/view/DocumentProvider";
import type { DocumentUpdate } from "../../records/types";
import { pageTitle, setPageTitle } from "../../platform/page";
import { documentRecords } from "../../service";
import { MetadataSaver } from "../../sync/MetadataSaver";
import { holdUpdate, releaseUpdate, sendHeldUpdates } from "../../sync/heldMetadata";

let heldSent = false;

/** Sends, once per page, what an earlier page held as it went (see heldMetadata). */
export function sendHeldOnce(): void {
  if (heldSent) return;
  heldSent = true;
  void sendHeldUpdates(async (id, update) => (await documentRecords.forDocument(id)).update(id, update)).catch((error: unknown) =>
    console.error("[useMetadataSaving] held updates not sent", error),
  );
}

interface MetadataSaving {
  onTitleChange(title: string): void;
  onContentChange(): void;
  sendEmoji(emojiIcon: string): Promise<{ status: number }>;
}

export function useMetadataSaving(enabled: boolean): MetadataSaving | null {
  const docState = useDocumentState();
  const latest = useRef(docState);
  latest.current = docState;
  const publicID = docState.publicID;
  const saver = useMemo(() => {
    if (!enabled) return null;
    const records = documentRecords.forDocument(publicID);
    const client = { updateDocument: async (id: string, body: DocumentUpdate) => (await records).update(id, body) };
    const baseTitle = pageTitle();
    const s = new MetadataSaver({
      updateLocalRecord: (changes) => latest.current.updateDocumentMetadata(changes),
      sendUpdate: (body) => client.updateDocument(publicID, body),
      hold: (update) => holdUpdate(publicID, update),
      release: (update) => releaseUpdate(publicID, update),
      permissions: () => latest.current.document?.permissions ?? [],
      setWindowTitle: (title) => {
        setPageTitle(title);
      },
      baseTitle,
    });
    return { saver: s, client };
  }, [enabled, publicID]);
  useEffect(() => {
    if (enabled) sendHeldOnce();
  }, [enabled]);
  // Leaving the document sends a pending rename or edit time rather than dropping it.
  useEffect(() => () => saver?.saver.flush(), [saver]);
  // A reload tears the page down without unmounting it; WebKitGTK still fires pagehide
  // and visibilitychange first (quitting the app fires neither: the held updates cover that).
  useEffect(() => {
    if (!saver) return;
    const sendWaiting = () => saver.saver.sendWaiting();
    const onVisibility = () => {
      if (document.visibilityState === "hidden") sendWaiting();
    };
    window.addEventListener("pagehide", sendWaiting);
    document.addEventListener("visibilitychange", onVisibility);
    return () => {
      window.removeEventListener("pagehide", sendWaiting);
      document.removeEventListener("visibilitychange", onVisibility);
    };
  }, [saver]);
  return useMemo(
    () =>
      saver && {
        onTitleChange: (title: string) => saver.saver.titleChanged(title),
        onContentChange: () => saver.saver.contentChanged(),
        sendEmoji: (emojiIcon: string) => saver.client.updateDocument(publicID, { emojiIcon }),
      },
    [saver, publicID],
  );
}
