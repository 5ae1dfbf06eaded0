import { CloudSearchPopup } from "./CloudSearchPopup";
import { LocalSearchPopup } from "./LocalSearchPopup";

/** The header's search box: the local index in the local space, the cloud search otherwise. */
export function SearchPopup({ openDocumentId, local }: { openDocumentId: string; local: boolean }) {
  if (local) return <LocalSearchPopup key={openDocumentId} currentDocumentId={openDocumentId} />;
  return <CloudSearchPopup openDocumentId={openDocumentId} />;
}
