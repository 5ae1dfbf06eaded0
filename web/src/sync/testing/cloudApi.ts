import { createDocumentClient } from "../../service/documentClient";
import { createServiceRequest } from "../../service/serviceRequest";
import type { DocumentSyncApi } from "../api";

/** The service client as a signed-in desktop user in the cloud space sees it. */
export function cloudDocumentApi(baseURL: string, token: string): DocumentSyncApi {
  const request = createServiceRequest({
    isDesktop: () => true,
    getApiUrl: () => baseURL,
    readToken: () => token,
    storeToken: () => {},
    fetch: (input, init) => globalThis.fetch(input, init),
  });
  return createDocumentClient(request) as unknown as DocumentSyncApi;
}
