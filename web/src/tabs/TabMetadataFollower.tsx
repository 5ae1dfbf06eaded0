import { useEffect } from "react";
import { useDocumentState } from "../components/DocumentProvider";
import { useDesktopTabs } from "./DesktopTabsContext";

export const TAB_METADATA_DELAY_MS = 250;

/** Keeps the open document's tab and recent entry in step with its title and emoji. */
export function TabMetadataFollower() {
  const tabs = useDesktopTabs();
  const { publicID, document, isNotFound } = useDocumentState();
  const { isEnabled, removeDocument, updateDocumentMetadata } = tabs;
  const title = document?.title;
  const emojiIcon = document?.emojiIcon;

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
