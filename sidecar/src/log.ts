// Diagnostics go to standard error only: standard output carries the protocol. The shell timestamps each
// line and copies it into its chat log.
export function log(message: string): void {
  process.stderr.write(`[sidecar] ${message}\n`);
}
