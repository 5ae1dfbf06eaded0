// The page going (a reload, a closed window): the last moment to store what lives only in memory.
export function onPageHide(run: () => void): () => void {
  window.addEventListener("pagehide", run);
  return () => window.removeEventListener("pagehide", run);
}
