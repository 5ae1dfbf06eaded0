import { createContext, type ReactNode, useCallback, useContext, useEffect, useMemo, useRef, useState } from "react";
import type { RecordAnswer } from "../../records/types";
import { documentRecords } from "../../service";
import type { DocumentRecord } from "../../service/documentRecord";

interface DocumentValue {
  publicID: string;
  document: DocumentRecord | null;
  isLoading: boolean;
  error: string | null;
  isNotFound: boolean;
  /** Merges changed fields (title, emoji, link access) the page already sent to the service. */
  updateDocumentMetadata(changes: DocumentChanges): void;
}

type DocumentChanges = Partial<Pick<DocumentRecord, "title" | "emojiIcon" | "viewAccess" | "editAccess">>;

const DocumentContext = createContext<DocumentValue | null>(null);

type GetDocument = (publicID: string) => Promise<RecordAnswer<DocumentRecord | null>>;

const defaultGetDocument: GetDocument = async (publicID) => (await documentRecords.forDocument(publicID)).get(publicID);

interface LoadState {
  document: DocumentRecord | null;
  isLoading: boolean;
  error: string | null;
  isNotFound: boolean;
}

export function DocumentProvider({
  publicID,
  shouldConnect = true,
  children,
  getDocument = defaultGetDocument,
  onMetadataChange,
}: {
  publicID: string;
  shouldConnect?: boolean;
  children: ReactNode;
  /** For tests; the running interface loads through the service client. */
  getDocument?: GetDocument;
  /**
   * Told of every change merged into the record, including the last one a page
   * passes on while it is being left (when nothing under this provider renders again).
   */
  onMetadataChange?: (changes: DocumentChanges) => void;
}) {
  const metadataListener = useRef(onMetadataChange);
  metadataListener.current = onMetadataChange;
  const [state, setState] = useState<LoadState>({ document: null, isLoading: shouldConnect, error: null, isNotFound: false });

  useEffect(() => {
    if (!shouldConnect) {
      setState((s) => ({ ...s, isLoading: false }));
      return;
    }
    let live = true;
    setState({ document: null, isLoading: true, error: null, isNotFound: false });
    getDocument(publicID).then(
      (answer) => {
        if (!live) return;
        if (answer.status === 200) setState({ document: answer.data, isLoading: false, error: null, isNotFound: false });
        else if (answer.status === 404) setState({ document: null, isLoading: false, error: "Document not found", isNotFound: true });
        else setState({ document: null, isLoading: false, error: "Failed to load document", isNotFound: false });
      },
      (failure: unknown) => {
        if (!live) return;
        const message = failure instanceof Error && failure.message ? failure.message : "An error occurred";
        setState({ document: null, isLoading: false, error: message, isNotFound: false });
      },
    );
    return () => {
      live = false;
    };
  }, [publicID, shouldConnect, getDocument]);

  const updateDocumentMetadata = useCallback((changes: DocumentChanges) => {
    metadataListener.current?.(changes);
    setState((s) => {
      if (!s.document) return s;
      const next = { ...s.document };
      for (const key of ["title", "emojiIcon", "viewAccess", "editAccess"] as const) {
        if (changes[key] !== undefined) next[key] = changes[key];
      }
      return { ...s, document: next };
    });
  }, []);

  const value = useMemo<DocumentValue>(() => ({ publicID, ...state, updateDocumentMetadata }), [publicID, state, updateDocumentMetadata]);
  return <DocumentContext.Provider value={value}>{children}</DocumentContext.Provider>;
}

export function useDocumentState(): DocumentValue {
  const value = useContext(DocumentContext);
  if (!value) throw new Error("useDocumentState must be used within a DocumentProvider");
  return value;
}
