// Title, edit time and emoji of the open document, saved through the service
// client (answered locally for local documents).
import { useEffect, useMemo, useRef } from "react";
import { useDocumentState } from "../components/DocumentProvider";
import { serviceRequest } from "../service";
import { createDocumentClient } from "../service/document-client";
import { MetadataSaver } from "../sync/MetadataSaver";

export interface MetadataSaving {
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
    const client = createDocumentClient(serviceRequest);
    const baseTitle = typeof document !== "undefined" ? document.title : "";
    const s = new MetadataSaver({
      updateLocalRecord: (changes) => latest.current.updateDocumentMetadata(changes),
      sendUpdate: (body) => client.updateDocument(publicID, body),
      permissions: () => latest.current.document?.permissions ?? [],
      setWindowTitle: (title) => {
        document.title = title;
      },
      baseTitle,
    });
    return { saver: s, client };
  }, [enabled, publicID]);
  // Leaving the document sends a pending rename or edit time rather than dropping it.
  useEffect(() => () => saver?.saver.flush(), [saver]);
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
