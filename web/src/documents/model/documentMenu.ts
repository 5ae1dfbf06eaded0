// What the document menu offers, from what has loaded. The shared document
// exists from the start, empty until its content arrives, and the manager
// learns the document's space only then: until the content is loaded, export
// would write just the title, a copy would be empty (and a move would delete
// the original), and the other space could be named wrongly.

interface DocumentMenuInput {
  recordLoaded: boolean;
  /** The document's content has loaded without error. */
  contentReady: boolean;
  isLocalDocument: boolean;
  isAdmin: boolean;
}

interface DocumentMenuOffer {
  download: boolean;
  delete: boolean;
  /** The space shown as the document's, or null while it is not known. */
  space: "Local" | "Cloud" | null;
  /** The other space that copy and move go to, or null while they are not offered. */
  transferTo: "Local" | "Cloud" | null;
}

export function documentMenuOffer(input: DocumentMenuInput): DocumentMenuOffer {
  const ready = input.recordLoaded && input.contentReady;
  return {
    download: ready,
    delete: input.isAdmin,
    space: input.contentReady ? (input.isLocalDocument ? "Local" : "Cloud") : null,
    transferTo: ready ? (input.isLocalDocument ? "Cloud" : "Local") : null,
  };
}
