// The one place that talks to the desktop shell. Everything else imports from here.
//
// The shell defines `window.__TESSEL__` before any page script runs; its presence
// is how the interface knows it is inside the desktop app.

type Unlisten = () => void;
interface ShellEvent<T> {
  event: string;
  payload: T;
}

interface NativeBridge {
  invoke(name: string, args?: Record<string, unknown>): Promise<unknown>;
  listen(event: string, handler: (e: ShellEvent<unknown>) => void): Unlisten;
  emit(event: string, payload?: unknown): void;
}

declare global {
  interface Window {
    __TESSEL__?: NativeBridge;
  }
}

function nativeBridge(): NativeBridge | undefined {
  return typeof window === "undefined" ? undefined : window.__TESSEL__;
}

export function isDesktopShell(): boolean {
  return nativeBridge() !== undefined;
}

/** Calls a shell command; rejects with the shell's plain error text. */
export async function invoke<T = unknown>(name: string, args: Record<string, unknown> = {}): Promise<T> {
  const bridge = nativeBridge();
  if (!bridge) throw new Error(`Not running in the desktop shell: cannot call ${name}`);
  return (await bridge.invoke(name, args)) as T;
}

/** Subscribes to a shell event; outside the shell this is a no-op. */
export function listen<T>(event: string, handler: (e: ShellEvent<T>) => void): Unlisten {
  const bridge = nativeBridge();
  if (!bridge) return () => {};
  return bridge.listen(event, handler as (e: ShellEvent<unknown>) => void);
}

type MessageDialogKind = "error" | "info" | "warning";

/** The shell's native message dialog; resolves once the user dismisses it. */
export async function showMessageDialog(options: { title: string; message: string; kind: MessageDialogKind }): Promise<void> {
  await invoke("builtin:message", { title: options.title, message: options.message, kind: options.kind });
}

interface FileFilter {
  name: string;
  extensions: string[];
}

/** The shell's chooser; resolves with the chosen path, or null when the user cancels. */
export async function openDialog(options: {
  title?: string;
  directory?: boolean;
  multiple?: false;
  defaultPath?: string;
  filters?: FileFilter[];
}): Promise<string | null> {
  const picked = await invoke<string | string[] | null>("builtin:dialog.open", { ...options });
  if (Array.isArray(picked)) return picked[0] ?? null;
  return picked ?? null;
}

/** The shell's save dialog; resolves with the chosen path, or null when the user cancels. */
export async function saveDialog(options: { defaultPath?: string; filters?: FileFilter[] }): Promise<string | null> {
  return (await invoke<string | null>("builtin:dialog.save", { ...options })) ?? null;
}

/** Writes bytes (standard Base64) to a path; the shell refuses paths outside its write scope. */
export async function writeFileBase64(path: string, base64: string): Promise<void> {
  await invoke("builtin:fs.writeFile", { path, base64 });
}
