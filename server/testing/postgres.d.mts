export declare function postgresBinDir(): string | null;
export declare function startPostgres(options?: { timeoutMs?: number }): Promise<{
  url: string;
  port: number;
  dir: string;
  bin: string;
  stop(): Promise<void>;
}>;
