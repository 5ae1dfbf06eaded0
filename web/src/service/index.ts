// The interface's service client and document records, wired to the real stores,
// token and network.
import { isDesktop } from "../platform/desktop";
import { chooseRecords } from "../records/choose";
import type { SearchResult } from "../records/types";
import { readDesktopToken, storeDesktopToken } from "../storage/desktopToken";
import { localSearch } from "../search/model/localSearch";
import { isCurrentSpaceLocal } from "../storage/currentSpace";
import { deleteDatabase } from "../storage/localDb";
import { createLocalRecords } from "../storage/localRecords";
import { localDocuments, localImages } from "../storage/localStores";
import { broadcastMetadata } from "../storage/metadataChannel";
import { getApiUrl, pathOf } from "./apiUrl";
import { DASHBOARD_FILTER, createCloudSearchClient } from "./cloudSearch";
import { cloudSearch } from "./cloudSearchHits";
import { createCloudRecords } from "./cloudRecords";
import { createDocumentClient } from "./documentClient";
import { publicImageHost } from "./publicImages";
import { createServiceRequest, type ServiceAnswer, type ServiceRequestOptions } from "./serviceRequest";

export const serviceRequest = createServiceRequest({
  isDesktop,
  getApiUrl,
  readToken: () => readDesktopToken(isDesktop()),
  storeToken: storeDesktopToken,
  fetch: (input, init) => globalThis.fetch(input, init),
});

/**
 * Requests about the account rather than a document (profiles, log shipping).
 * While the current space is local they are refused here: nothing of the local
 * space reaches the service.
 */
export function accountRequest<T = unknown>(url: string, options?: ServiceRequestOptions): Promise<ServiceAnswer<T>> {
  if (isCurrentSpaceLocal()) return Promise.reject(new Error(`Not sent in the local space: ${pathOf(url)}`));
  return serviceRequest<T>(url, options);
}

export const localRecords = createLocalRecords({
  documents: localDocuments,
  images: localImages,
  deleteContentDatabase: (id) => deleteDatabase(id),
  broadcast: broadcastMetadata,
  search: (q) => localSearch.search(q),
});

let cloudSearchOfDashboard: ((query: string) => Promise<SearchResult[]>) | null = null;

export const cloudRecords = createCloudRecords({
  client: createDocumentClient(serviceRequest),
  search: (q) => (cloudSearchOfDashboard ??= cloudSearch(createCloudSearchClient(), DASHBOARD_FILTER))(q),
  fetch: (input, init) => globalThis.fetch(input, init),
  publicImageHost: publicImageHost(),
});

/** Records of a document (where it lives) or of the current space (lists, new documents). */
export const documentRecords = chooseRecords({
  local: localRecords,
  cloud: cloudRecords,
  isLocalDocument: async (id) => (await localDocuments.get(id)) !== undefined,
  isCurrentSpaceLocal,
});

export { getApiUrl, serviceUrl, API_URL_PLACEHOLDER } from "./apiUrl";
export type { ServiceAnswer, ServiceRequestOptions } from "./serviceRequest";
