import { saveDialog, writeFileBase64 } from "../../platform/bridge";
import { type AttachmentPreviewItem, dataUrlBase64, saveDialogFilter } from "./attachments";
import { notifyUser } from "./notify";

/** Saves a sent attachment where the user chooses; a refused write is told to the user, not only logged. */
export async function downloadAttachment(item: AttachmentPreviewItem): Promise<void> {
  try {
    const path = await saveDialog({ defaultPath: item.name, filters: [saveDialogFilter(item)] });
    if (!path) return;
    await writeFileBase64(path, dataUrlBase64(item.preview));
  } catch (err) {
    console.error("Failed to download file:", err);
    const reason = err instanceof Error ? err.message : String(err);
    await notifyUser("Download Failed", `${item.name} could not be saved: ${reason}`, "error");
  }
}
