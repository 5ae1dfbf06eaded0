// An in-memory socket for provider and manager tests that need to drive opens,
// frames and closes by hand.
import type { SocketLike } from "../DocumentSocketProvider";

export class FakeSocket implements SocketLike {
  static created: FakeSocket[] = [];
  binaryType = "blob";
  readyState = 0;
  onopen: ((ev: unknown) => void) | null = null;
  onmessage: ((ev: { data: unknown }) => void) | null = null;
  onclose: ((ev: { code: number; reason?: string }) => void) | null = null;
  onerror: ((ev: unknown) => void) | null = null;
  readonly sent: Uint8Array[] = [];

  constructor(readonly url: string) {
    FakeSocket.created.push(this);
  }

  static factory = (url: string): SocketLike => new FakeSocket(url);

  static reset(): void {
    FakeSocket.created = [];
  }

  static last(): FakeSocket {
    return FakeSocket.created[FakeSocket.created.length - 1];
  }

  open(): void {
    this.readyState = 1;
    this.onopen?.({});
  }

  receive(frame: Uint8Array): void {
    this.onmessage?.({ data: frame.buffer.slice(frame.byteOffset, frame.byteOffset + frame.byteLength) });
  }

  fail(): void {
    this.onerror?.({});
    this.serverClose(1006);
  }

  serverClose(code = 1000): void {
    this.readyState = 3;
    this.onclose?.({ code });
  }

  send(data: Uint8Array): void {
    this.sent.push(data);
  }

  close(): void {
    if (this.readyState === 3) return;
    this.readyState = 3;
    queueMicrotask(() => this.onclose?.({ code: 1000 }));
  }
}
