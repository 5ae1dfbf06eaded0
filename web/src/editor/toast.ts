// A short notice at the bottom of the window, for refusals the user must see.
// Screen readers announce changes inside a live region they already know: a region
// inserted together with its text is often read by none of them. So the region is
// put in place first and the text follows a moment later, when the region is new.
const HOST = "editor-toast-host";
const SHOWN_FOR_MS = 4000;
const REGION_SETTLE_MS = 100;

export function showToast(message: string, doc: Document = document): void {
  let host = doc.getElementById(HOST);
  const fresh = !host;
  if (!host) {
    host = doc.createElement("div");
    host.id = HOST;
    host.setAttribute("role", "status");
    host.setAttribute("aria-live", "polite");
    doc.body.appendChild(host);
  }
  const region = host;
  const add = () => {
    const item = doc.createElement("div");
    item.className = "editor-toast";
    item.textContent = message;
    region.appendChild(item);
    setTimeout(() => item.remove(), SHOWN_FOR_MS);
  };
  if (fresh) setTimeout(add, REGION_SETTLE_MS);
  else add();
}
