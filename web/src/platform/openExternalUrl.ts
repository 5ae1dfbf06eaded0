import { invoke, isDesktopShell } from "./bridge";

/**
 * Opens an address with the system's default handler. In the desktop shell a
 * failure of the launcher reaches the caller as a rejection with the shell's text.
 */
export async function openExternalUrl(url: string): Promise<void> {
  if (isDesktopShell()) {
    await invoke("open_url", { url });
    return;
  }
  window.open(url, "_blank");
}
