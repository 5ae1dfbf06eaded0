// A short notice at the bottom of the window, for refusals the user must see.
export function showToast(message: string, doc: Document = document): void {
  let host = doc.getElementById("editor-toast-host");
  if (!host) {
    host = doc.createElement("div");
    host.id = "editor-toast-host";
    host.setAttribute("role", "status");
    host.setAttribute("aria-live", "polite");
    doc.body.appendChild(host);
  }
  const item = doc.createElement("div");
  item.className = "editor-toast";
  item.textContent = message;
  host.appendChild(item);
  setTimeout(() => item.remove(), 4000);
}
