import { useEffect } from "react";
import { useDesktopTabs } from "./DesktopTabsContext";

const TAB_METADATA_DELAY_MS = 250;

/**
 * Keeps the open document's tab and recent entry in step with its title and emoji.
 * `title` is undefined while the document's record has not loaded.
 */
export function TabMetadataFollower({ publicID, title, emojiIcon, isNotFound }: { publicID: string; title?: string; emojiIcon?: string; isNotFound: boolean }) {
  const tabs = useDesktopTabs();
  const { isEnabled, removeDocument, updateDocumentMetadata } = tabs;

  useEffect(() => {
    if (isEnabled && isNotFound) removeDocument(publicID);
  }, [isEnabled, isNotFound, publicID, removeDocument]);

  useEffect(() => {
    if (!isEnabled || title === undefined) return;
    const timer = setTimeout(() => updateDocumentMetadata({ publicID, title, emojiIcon }), TAB_METADATA_DELAY_MS);
    return () => clearTimeout(timer);
  }, [isEnabled, publicID, title, emojiIcon, updateDocumentMetadata]);
  return null;
}
