// Public addresses of uploaded images. The presigned upload address points at the
// storage's upload endpoint; the image is then read over https from the public host
// with no query (the signature must not end up in documents).

declare const __PUBLIC_IMAGE_HOST__: string | undefined;

export function publicImageHost(): string | undefined {
  const v = typeof __PUBLIC_IMAGE_HOST__ === "string" ? __PUBLIC_IMAGE_HOST__ : "";
  return v || undefined;
}

/** https, the public image host (the upload address's own host when none is set), no query. */
export function publicImageUrl(presignedUrl: string, host = publicImageHost()): string {
  const u = new URL(presignedUrl);
  u.search = "";
  u.hash = "";
  const out = new URL(`https://${host ?? u.host}${u.pathname}`);
  return out.toString();
}
