// Typed wrappers of the shell's save dialog and file write.
import { invoke } from "./bridge";

interface SaveDialogOptions {
  title?: string;
  /** A file name, or a full path whose folder the dialog opens in. */
  defaultPath?: string;
  filters?: { name: string; extensions: string[] }[];
}

/** The chosen path, or null when the user cancelled. */
export async function showSaveDialog(options: SaveDialogOptions): Promise<string | null> {
  const path = await invoke<string | null>("builtin:dialog.save", { ...options });
  return typeof path === "string" && path !== "" ? path : null;
}

function toBase64(bytes: Uint8Array): string {
  let binary = "";
  const chunk = 0x8000;
  for (let i = 0; i < bytes.length; i += chunk) binary += String.fromCharCode(...bytes.subarray(i, i + chunk));
  return btoa(binary);
}

export async function writeFile(path: string, bytes: Uint8Array): Promise<void> {
  await invoke("builtin:fs.writeFile", { path, base64: toBase64(bytes) });
}
