import type { ChildProcess } from "node:child_process";

export declare const DEVSERVICE_DIR: string;

export interface StandInProcess {
  url: string;
  port: number;
  child: ChildProcess;
  /** Ends the service (SIGTERM, then SIGKILL after 3 s) and waits until it is gone. */
  stop(): Promise<void>;
  /** Kills the process at once, as a crash would. */
  crash(): Promise<void>;
  /** A session for `user` without the login page (needs `devRoutes`). */
  signIn(user: string): Promise<{ token: string; publicID: string; email: string }>;
}

export declare function startStandIn(options?: {
  port?: number;
  dbPath?: string;
  /** A storage address ("postgres://...", "sqlite:/path"), handed over in the environment. */
  database?: string;
  timeoutMs?: number;
  /** Serve the "/dev/..." helpers. */
  devRoutes?: boolean;
  /** Joins other instances sharing `dbPath` ("redis://..." or "postgres://..."), passed by the environment. */
  fanoutUrl?: string;
}): Promise<StandInProcess>;
