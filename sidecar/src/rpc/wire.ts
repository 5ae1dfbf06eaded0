import { createInterface } from "node:readline";
import type { Readable, Writable } from "node:stream";

// One JSON object per line in both directions. JSON.stringify never emits a raw line feed, so a message can
// never span two lines.
export type Outgoing = Record<string, unknown>;

export class LineWriter {
  constructor(private readonly out: Writable) {}

  send(message: Outgoing): void {
    this.out.write(JSON.stringify(message) + "\n");
  }

  notify(method: string, params: Record<string, unknown>): void {
    this.send({ jsonrpc: "2.0", method, params });
  }

  /** Resolves once everything written so far has been handed to the operating system. */
  flush(): Promise<void> {
    return new Promise((resolve) => this.out.write("", () => resolve()));
  }
}

export function readLines(input: Readable, onLine: (line: string) => void): Promise<void> {
  // crlfDelay: a "\r\n" pair always ends one line; the carriage return is dropped with the line feed.
  const rl = createInterface({ input, crlfDelay: Infinity });
  rl.on("line", (line) => {
    if (line.trim() !== "") onLine(line);
  });
  return new Promise((resolve) => rl.on("close", () => resolve()));
}
