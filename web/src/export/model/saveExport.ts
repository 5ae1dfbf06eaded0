// Saving an export: the shell's save dialog and file write in the desktop app, a
// download in a browser.
import { isDesktop } from "../../platform/desktop";
import { showSaveDialog, writeFile } from "../../platform/files";

/** Resolves true once written (or offered as a download), false when the user cancelled the save dialog. */
export async function saveExport(blob: Blob, filename: string): Promise<boolean> {
  if (isDesktop()) {
    const ext = /\.(zip|md)$/i.exec(filename)?.[1]?.toLowerCase();
    const path = await showSaveDialog({
      title: "Save document",
      defaultPath: filename,
      filters: [{ name: "Document", extensions: ext ? [ext] : ["*"] }],
    });
    if (path === null) return false;
    await writeFile(path, new Uint8Array(await blob.arrayBuffer()));
    return true;
  }
  const url = URL.createObjectURL(blob);
  const a = document.createElement("a");
  a.href = url;
  a.download = filename;
  a.rel = "noopener";
  document.body.appendChild(a);
  a.click();
  a.remove();
  setTimeout(() => URL.revokeObjectURL(url), 10_000);
  return true;
}
