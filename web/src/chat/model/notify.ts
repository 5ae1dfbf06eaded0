import { showMessageDialog } from "../../platform/bridge";

/** The shell's message box, or the browser's alert when the shell cannot show one. */
export async function notifyUser(title: string, message: string, kind: "error" | "info" | "warning" = "warning"): Promise<void> {
  try {
    await showMessageDialog({ title, message, kind });
  } catch {
    window.alert(`${title}\n\n${message}`);
  }
}
