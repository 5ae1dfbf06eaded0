// The service's figures in the Prometheus text format (version 0.0.4). The counters
// live in this process; rates are what the scraper computes from them.

/** Upper bounds in seconds of the fan-out latency buckets (1 ms to 5 s). */
const FANOUT_BUCKETS = [0.001, 0.0025, 0.005, 0.01, 0.025, 0.05, 0.1, 0.25, 0.5, 1, 2.5, 5];

class Histogram {
  readonly counts = new Array<number>(FANOUT_BUCKETS.length).fill(0);
  sum = 0;
  count = 0;

  observe(seconds: number): void {
    for (let i = 0; i < FANOUT_BUCKETS.length; i++) if (seconds <= FANOUT_BUCKETS[i]!) this.counts[i]!++;
    this.sum += seconds;
    this.count++;
  }
}

let connections = 0;
let updatesReceived = 0;
const httpRequests = new Map<string, number>();
const fanout = new Histogram();
const documentsOpenSources = new Set<() => number>();

/** A websocket to a document was accepted; call `connectionClosed` when it ends. */
export function connectionOpened(): void {
  connections++;
}

export function connectionClosed(): void {
  connections = Math.max(0, connections - 1);
}

/** One CRDT update arrived from a client (websocket or HTTP). */
export function updateReceived(): void {
  updatesReceived++;
}

/**
 * Time from an update's arrival at one instance until it was handed to the sockets of
 * another (or the same) instance, in milliseconds.
 */
export function observeFanoutLatency(ms: number): void {
  if (!Number.isFinite(ms) || ms < 0) return;
  fanout.observe(ms / 1000);
}

export function requestServed(status: number): void {
  const key = `${Math.floor(status / 100)}xx`;
  httpRequests.set(key, (httpRequests.get(key) ?? 0) + 1);
}

/**
 * Where the number of documents with open rooms comes from (the sync hub of each
 * service in this process); returns the function that removes it again.
 */
export function addDocumentsOpenSource(source: () => number): () => void {
  documentsOpenSources.add(source);
  return () => void documentsOpenSources.delete(source);
}

const documentsOpen = () => [...documentsOpenSources].reduce((sum, source) => sum + source(), 0);

export function metricsText(): string {
  const lines: string[] = [];
  const metric = (name: string, type: string, help: string, samples: string[]) => {
    lines.push(`# HELP ${name} ${help}`, `# TYPE ${name} ${type}`, ...samples);
  };
  metric("tessel_connections", "gauge", "Open document websockets.", [`tessel_connections ${connections}`]);
  metric("tessel_documents_open", "gauge", "Documents with at least one open websocket on this instance.", [`tessel_documents_open ${documentsOpen()}`]);
  metric("tessel_updates_received_total", "counter", "Document updates received from clients.", [`tessel_updates_received_total ${updatesReceived}`]);
  metric(
    "tessel_http_requests_total",
    "counter",
    "HTTP requests answered, by status class.",
    [...httpRequests.entries()].sort().map(([k, v]) => `tessel_http_requests_total{status="${k}"} ${v}`),
  );
  const buckets = FANOUT_BUCKETS.map((b, i) => `tessel_fanout_latency_seconds_bucket{le="${b}"} ${fanout.counts[i]}`);
  metric("tessel_fanout_latency_seconds", "histogram", "Time from an update's arrival until it is sent to other clients.", [
    ...buckets,
    `tessel_fanout_latency_seconds_bucket{le="+Inf"} ${fanout.count}`,
    `tessel_fanout_latency_seconds_sum ${fanout.sum}`,
    `tessel_fanout_latency_seconds_count ${fanout.count}`,
  ]);
  lines.push(
    "# HELP process_resident_memory_bytes Resident memory size in bytes.",
    "# TYPE process_resident_memory_bytes gauge",
    `process_resident_memory_bytes ${process.memoryUsage().rss}`,
  );
  return `${lines.join("\n")}\n`;
}
