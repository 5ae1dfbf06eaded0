// The interface's service client and document records, wired to the real stores,
// token and network.
import { isDesktop } from "../platform/desktop";
import { chooseRecords } from "../records/choose";
import type { SearchResult } from "../records/types";
import { readDesktopToken, storeDesktopToken } from "../storage/desktop-token";
import { localSearch } from "../search/model/localSearch";
import { isCurrentSpaceLocal } from "../storage/current-space";
import { deleteDatabase } from "../storage/local-db";
import { createLocalRecords } from "../storage/local-records";
import { localDocuments, localImages } from "../storage/local-stores";
import { broadcastMetadata } from "../storage/metadata-channel";
import { getApiUrl, pathOf } from "./api-url";
import { DASHBOARD_FILTER, createCloudSearchClient } from "./cloud-search";
import { cloudSearch } from "./cloud-search-hits";
import { createCloudRecords } from "./cloud-records";
import { createDocumentClient } from "./document-client";
import { publicImageHost } from "./public-images";
import { createServiceRequest, type ServiceAnswer, type ServiceRequestOptions } from "./service-request";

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

export { getApiUrl, serviceUrl, API_URL_PLACEHOLDER } from "./api-url";
export type { ServiceAnswer, ServiceRequestOptions } from "./service-request";
