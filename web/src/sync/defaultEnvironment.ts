// The registry's view of the running interface: space, session, service client
// and the stored desktop token.
import { isDesktop } from "../platform/desktop";
import { readDesktopToken } from "../storage/desktopToken";
import { getApiUrl, serviceRequest } from "../service";
import { createDocumentClient } from "../service/documentClient";
import { isCurrentSpaceLocal } from "../storage/currentSpace";
import { localDocuments } from "../storage/localStores";
import type { DocumentSyncApi } from "./api";
import type { RegistryEnvironment } from "./DocumentManagerRegistry";

export function defaultRegistryEnvironment(isSignedIn: () => boolean): RegistryEnvironment {
  return {
    isCurrentSpaceLocal,
    isSignedIn,
    apiClient: createDocumentClient(serviceRequest) as unknown as DocumentSyncApi,
    baseURL: getApiUrl,
    token: () => readDesktopToken(isDesktop()),
    hasLocalRecord: async (id) => (await localDocuments.get(id)) !== undefined,
  };
}
