export function postgresBinDir(): string | null;
export function startPostgres(options?: { timeoutMs?: number }): Promise<{
  url: string;
  port: number;
  dir: string;
  bin: string;
  stop(): Promise<void>;
}>;
