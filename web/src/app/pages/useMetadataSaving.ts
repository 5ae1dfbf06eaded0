// Title, edit time and emoji of the open document, saved to its records (the
// local store or the service, by where the document lives).
import { useEffect, useMemo, useRef } from "react";
import { useDocumentState } from "../../documents/view/DocumentProvider";
import type { DocumentUpdate } from "../../records/types";
import { pageTitle, setPageTitle } from "../../platform/page";
import { documentRecords } from "../../service";
import { MetadataSaver } from "../../sync/MetadataSaver";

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
      permissions: () => latest.current.document?.permissions ?? [],
      setWindowTitle: (title) => {
        setPageTitle(title);
      },
      baseTitle,
    });
    return { saver: s, client };
  }, [enabled, publicID]);
  // Leaving the document sends a pending rename or edit time rather than dropping it.
  useEffect(() => () => saver?.saver.flush(), [saver]);
  // A reload or a closed window tears the page down without unmounting it; WebKitGTK
  // still fires pagehide (and visibilitychange when the window is hidden) first.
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
