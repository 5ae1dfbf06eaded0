// The interface's service client, wired to the real stores, token and network.
import { isDesktop } from "../platform/desktop";
import { readDesktopToken, storeDesktopToken } from "../storage/desktop-token";
import { localSearch } from "../search/local-search";
import { isCurrentSpaceLocal } from "../storage/current-space";
import { deleteDatabase } from "../storage/local-db";
import { localDocuments, localImages } from "../storage/local-stores";
import { broadcastMetadata } from "../storage/metadata-channel";
import { getApiUrl } from "./api-url";
import { createLocalEmulation } from "./local-emulation";
import { createServiceRequest } from "./service-request";

export const localEmulation = createLocalEmulation({
  documents: localDocuments,
  images: localImages,
  deleteContentDatabase: (id) => deleteDatabase(id),
  broadcast: broadcastMetadata,
  search: (q) => localSearch.search(q),
});

export const serviceRequest = createServiceRequest({
  isDesktop,
  getApiUrl,
  isCurrentSpaceLocal,
  isLocalDocument: async (id) => (await localDocuments.get(id)) !== undefined,
  local: localEmulation,
  readToken: () => readDesktopToken(isDesktop()),
  storeToken: storeDesktopToken,
  fetch: (input, init) => globalThis.fetch(input, init),
});

export { getApiUrl, serviceUrl, API_URL_PLACEHOLDER } from "./api-url";
export type { ServiceAnswer, ServiceRequestOptions } from "./service-request";
