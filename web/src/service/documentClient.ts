// The document operations of the service, all through the request function.
import { serviceUrl } from "./apiUrl";
import type { DocumentRecord, DocumentUpdate } from "../records/types";
import type { ServiceAnswer, ServiceRequestOptions } from "./serviceRequest";

type Request = <T>(url: string, options?: ServiceRequestOptions) => Promise<ServiceAnswer<T>>;

export type { DocumentUpdate };

export interface AccessUser {
  email: string;
  firstName: string;
  lastName: string;
  profilePictureUrl: string;
  accessType: string;
}

interface PublicProfile {
  publicID: string;
  firstName: string;
  lastName: string;
  profilePictureUrl: string;
}

interface StateUpdate {
  stateVectorAsBase64: string;
  updateAsBase64: string;
}

const id = (publicID: string) => encodeURIComponent(publicID);

export function createDocumentClient(request: Request) {
  const call = <T>(url: string, options: ServiceRequestOptions = {}) => request<T>(url, options);
  return {
    getMyDocuments: () => call<DocumentRecord[]>(serviceUrl("/my/documents")),
    createDocument: () => call<DocumentRecord>(serviceUrl("/document"), { method: "POST" }),
    getDocument: (publicID: string) => call<DocumentRecord | null>(serviceUrl(`/document/${id(publicID)}`)),
    updateDocument: (publicID: string, body: DocumentUpdate) => call<DocumentRecord | null>(serviceUrl(`/document/${id(publicID)}`), { method: "PUT", body }),
    deleteDocument: (publicID: string) => call<DocumentRecord | null>(serviceUrl(`/document/${id(publicID)}`), { method: "DELETE" }),
    requestImageUpload: (publicID: string, key: string, contentType: string) =>
      call<{ url: string }>(serviceUrl(`/document/${id(publicID)}/image/presigned-upload`), {
        method: "POST",
        body: { key, contentType },
      }),
    getDocumentCurrentContent: (publicID: string) =>
      call<{ contentAsBase64: string; stateVectorAsBase64: string }>(serviceUrl(`/document/${id(publicID)}/current-content`)),
    getDocumentCurrentStateVector: (publicID: string) => call<{ stateVectorAsBase64: string }>(serviceUrl(`/document/${id(publicID)}/current-state-vector`)),
    postDocumentStateUpdate: (publicID: string, body: StateUpdate) =>
      call<StateUpdate>(serviceUrl(`/document/${id(publicID)}/state-update`), { method: "POST", body }),
    getDocumentAccess: (publicID: string) => call<{ users: AccessUser[] }>(serviceUrl(`/document/${id(publicID)}/user-document-access`)),
    grantDocumentAccess: (publicID: string, emails: string[], accessType: string) =>
      call<unknown>(serviceUrl(`/document/${id(publicID)}/user-document-access`), {
        method: "POST",
        body: { emails, accessType },
      }),
    revokeDocumentAccess: (publicID: string, emails: string[]) =>
      call<unknown>(serviceUrl(`/document/${id(publicID)}/user-document-access`), {
        method: "DELETE",
        body: { emails },
      }),
    getPublicProfiles: (publicIds: string[]) => call<PublicProfile[]>(serviceUrl("/user/public-profile"), { params: { publicIds: publicIds.join(",") } }),
  };
}

export type DocumentClient = ReturnType<typeof createDocumentClient>;
