// The real stand-in service (server/) as a child process on a free loopback
// port, for tests and benchmarks that need a real service, with the interface's
// content-state client bound to it.
import { startStandIn as startProcess, type StandInProcess } from "../../../../server/testing/standIn.mjs";
import { cloudDocumentApi } from "./cloudApi";
import type { DocumentSyncApi } from "../api";

export interface StandIn extends StandInProcess {
  /** The content-state client of the interface, bound to this service and token. */
  api(token: string): DocumentSyncApi;
  socketBase(): string;
}

export async function startStandIn(options: { port?: number; dbPath?: string } = {}): Promise<StandIn> {
  // Every user of this harness signs in through the development helpers.
  const service = await startProcess({ ...options, devRoutes: true });
  return Object.assign(service, {
    api: (token: string) => cloudDocumentApi(service.url, token),
    socketBase: () => service.url,
  });
}
