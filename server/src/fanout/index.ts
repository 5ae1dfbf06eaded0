// The fan-out engine named by an address: "local" (one instance, the default),
// "postgres://..." or "redis://...".
import type { Fanout } from "./fanout.ts";
import { LocalBus, LocalFanout } from "./local.ts";
import { PostgresFanout } from "./postgres.ts";
import { RedisFanout } from "./redis.ts";

export type { Fanout, FanoutMessage } from "./fanout.ts";
export type { LatencySummary } from "./latency.ts";
export { LocalBus, LocalFanout };

export function createFanout(address: string | undefined, bus?: LocalBus): Fanout {
  if (!address || address === "local") return new LocalFanout(bus);
  if (/^postgres(ql)?:\/\//.test(address)) return new PostgresFanout(address);
  if (/^rediss?:\/\//.test(address)) return new RedisFanout(address);
  throw new Error(`unknown fan-out address "${address.replace(/\/\/[^@/]*@/, "//…@")}" (local, postgres://, redis://)`);
}
