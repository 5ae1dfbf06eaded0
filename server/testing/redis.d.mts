export declare const REDIS_SERVER: string;
export declare function redisInstalled(): boolean;
export declare function startRedis(options?: { timeoutMs?: number }): Promise<{ url: string; port: number; stop(): Promise<void> }>;
