// Fan-out delivery times: a window of recent samples for quantiles, and a hook for
// whoever exports metrics (a histogram wants every sample, not our window).
export interface LatencySummary {
  /** Samples seen since start (the quantiles cover the latest `window` of them). */
  count: number;
  p50: number;
  p99: number;
  max: number;
}

export class LatencyRecorder {
  private readonly samples: Float64Array;
  private next = 0;
  private seen = 0;
  private readonly observers = new Set<(ms: number) => void>();

  constructor(readonly window = 10_000) {
    this.samples = new Float64Array(window);
  }

  observe(ms: number): void {
    this.samples[this.next] = ms;
    this.next = (this.next + 1) % this.window;
    this.seen++;
    for (const observer of this.observers) observer(ms);
  }

  /** Calls `observer` with every later sample, in milliseconds; returns the unsubscribe. */
  onSample(observer: (ms: number) => void): () => void {
    this.observers.add(observer);
    return () => this.observers.delete(observer);
  }

  summary(): LatencySummary {
    const n = Math.min(this.seen, this.window);
    const sorted = Array.from(this.samples.subarray(0, n)).sort((a, b) => a - b);
    return { count: this.seen, p50: quantile(sorted, 0.5), p99: quantile(sorted, 0.99), max: sorted[n - 1] ?? 0 };
  }
}

/** Nearest-rank quantile of ascending `sorted`; 0 for no samples. */
export function quantile(sorted: ArrayLike<number>, q: number): number {
  if (sorted.length === 0) return 0;
  const rank = Math.min(sorted.length - 1, Math.max(0, Math.ceil(q * sorted.length) - 1));
  return sorted[rank]!;
}
