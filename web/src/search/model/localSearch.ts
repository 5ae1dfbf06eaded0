// The window's one local index, created on first use.
import { hasWindow } from "../../platform/page";
import { localDocuments, searchCache } from "../../storage/localStores";
import { metadataChannel } from "../../storage/metadataChannel";
import { LocalFTS5Search, type WorkerLike } from "./localFts5Search";
import type { SearchResult } from "./searchQuery";

let instance: LocalFTS5Search | null = null;

function createWorker(): WorkerLike {
  return new Worker(new URL("./searchWorker.ts", import.meta.url), {
    type: "module",
    name: "tessel-search",
  }) as unknown as WorkerLike;
}

function index(): LocalFTS5Search {
  if (!instance) {
    instance = new LocalFTS5Search({
      createWorker,
      documents: localDocuments,
      cache: searchCache,
      channel: metadataChannel(),
      alert: (m) => globalThis.alert?.(m),
    });
  }
  return instance;
}

export const localSearch = {
  initialize: () => index().initialize(),
  search: (query: string): Promise<SearchResult[]> => index().search(query),
  buildIndex: () => index().buildIndex(),
  reindexDocument: (publicID: string) => index().reindexDocument(publicID),
  reindexAll: () => index().reindexAll(),
  async destroy(): Promise<void> {
    const current = instance;
    instance = null;
    await current?.destroy();
  },
};

declare global {
  interface Window {
    __reindexAllDocuments?: () => Promise<void>;
    __searchLocalDocuments?: (query: string) => Promise<SearchResult[]>;
  }
}

// Developer-console helpers: rebuild the index, and query it without the search box.
if (hasWindow()) {
  window.__reindexAllDocuments = () => localSearch.reindexAll();
  window.__searchLocalDocuments = (query) => localSearch.search(query);
}
