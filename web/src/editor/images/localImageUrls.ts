// Images of local documents live in the browser database under "local://<doc>/<id>"
// addresses; the page shows them through object URLs, cached per address and
// released when the document closes.
import { localImages } from "../../storage/localStores";

const urls = new Map<string, Promise<string | null>>();

export function parseLocalAddress(src: string): { documentId: string; imageId: string } | null {
  const m = /^local:\/\/([^/]+)\/([^/?#]+)$/.exec(src);
  return m ? { documentId: m[1], imageId: m[2] } : null;
}

export function localImageUrl(src: string, load = (id: string) => localImages.get(id)): Promise<string | null> {
  let url = urls.get(src);
  if (!url) {
    const address = parseLocalAddress(src);
    url = address
      ? load(address.imageId).then(
          (record) => (record?.blob ? URL.createObjectURL(record.blob) : null),
          () => null,
        )
      : Promise.resolve(null);
    urls.set(src, url);
  }
  return url;
}

/** Remembers an image just stored, so it shows without a database round trip. */
export function primeLocalImageUrl(src: string, blob: Blob): void {
  urls.set(src, Promise.resolve(URL.createObjectURL(blob)));
}

export function releaseLocalImageUrls(): void {
  for (const url of urls.values()) void url.then((u) => u && URL.revokeObjectURL(u));
  urls.clear();
}
