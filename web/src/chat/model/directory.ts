import { openDialog } from "../../platform/bridge";

/** Asks the shell for a working folder; null when the user cancels, logged when the chooser fails. */
export async function chooseDirectory(): Promise<string | null> {
  try {
    return await openDialog({ directory: true, multiple: false, title: "Select Project Directory" });
  } catch (err) {
    console.error("Failed to open directory picker:", err);
    return null;
  }
}

/** What the folder button shows: the last part of the path, or the whole path when that part is empty. */
export function directoryLabel(path: string): string {
  const last = path.slice(path.lastIndexOf("/") + 1);
  return last === "" ? path : last;
}
