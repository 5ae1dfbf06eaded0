import { ABNORMAL_CLOSURE, MAX_RETRIES, retryDelay } from "./retryRule";

export type ConnectionStatus = "disconnected" | "connecting" | "connected" | "waiting to retry";

export interface LogEntry {
  id: number;
  time: string;
  kind: "sent" | "received" | "info" | "error";
  text: string;
}

interface ClientState {
  status: ConnectionStatus;
  log: readonly LogEntry[];
}

/** The part of the browser's WebSocket this client uses; tests supply a fake. */
export interface SocketLike {
  readonly readyState: number;
  onopen: ((event: Event) => void) | null;
  onmessage: ((event: MessageEvent) => void) | null;
  onerror: ((event: Event) => void) | null;
  onclose: ((event: CloseEvent) => void) | null;
  send(data: string): void;
  close(code?: number, reason?: string): void;
}

interface ClientOptions {
  createSocket?: (url: string) => SocketLike;
  now?: () => Date;
}

const OPEN = 1;
const USER_DISCONNECT_CODE = 1000;
const USER_DISCONNECT_REASON = "User disconnect";

/** One connection to the ping-pong endpoint, with its log and retry rule. */
export class PingPongClient {
  private socket: SocketLike | null = null;
  private retries = 0;
  private retryTimer: ReturnType<typeof setTimeout> | null = null;
  private nextLogId = 1;
  private state: ClientState = { status: "disconnected", log: [] };
  private readonly listeners = new Set<() => void>();
  private readonly createSocket: (url: string) => SocketLike;
  private readonly now: () => Date;

  constructor(
    readonly url: string,
    options: ClientOptions = {},
  ) {
    this.createSocket = options.createSocket ?? ((u) => new WebSocket(u));
    this.now = options.now ?? (() => new Date());
  }

  getState = (): ClientState => this.state;

  subscribe = (listener: () => void): (() => void) => {
    this.listeners.add(listener);
    return () => this.listeners.delete(listener);
  };

  connect(): void {
    if (this.socket) return;
    this.cancelRetry();
    this.retries = 0;
    this.open();
  }

  disconnect(): void {
    const hadPendingRetry = this.cancelRetry();
    const socket = this.socket;
    if (!socket) {
      if (hadPendingRetry) this.update({ status: "disconnected" }, "info", "Retry cancelled");
      return;
    }
    this.detach(socket);
    socket.close(USER_DISCONNECT_CODE, USER_DISCONNECT_REASON);
    this.update({ status: "disconnected" }, "info", `Disconnected (${USER_DISCONNECT_CODE} ${USER_DISCONNECT_REASON})`);
  }

  /** Returns false, and logs why, when there is no open connection. */
  send(text: string): boolean {
    if (!this.socket || this.socket.readyState !== OPEN) {
      this.update({}, "error", "Not connected: message not sent");
      return false;
    }
    this.socket.send(text);
    this.update({}, "sent", text);
    return true;
  }

  clearLog(): void {
    this.state = { ...this.state, log: [] };
    this.notify();
  }

  private open(): void {
    let socket: SocketLike;
    try {
      socket = this.createSocket(this.url);
    } catch (error) {
      this.update({ status: "disconnected" }, "error", `Cannot connect to ${this.url}: ${String(error)}`);
      return;
    }
    this.socket = socket;
    this.update({ status: "connecting" }, "info", `Connecting to ${this.url}`);
    socket.onopen = () => {
      this.retries = 0;
      this.update({ status: "connected" }, "info", "Connected");
    };
    socket.onmessage = (event) => this.update({}, "received", String(event.data));
    socket.onerror = () => this.update({}, "error", "Connection error");
    socket.onclose = (event) => this.closed(socket, event);
  }

  private closed(socket: SocketLike, event: CloseEvent): void {
    this.detach(socket);
    const why = `Closed (${event.code}${event.reason ? ` ${event.reason}` : ""})`;
    const delay = retryDelay(event.code, this.retries);
    if (delay === null) {
      const gaveUp = event.code === ABNORMAL_CLOSURE && this.retries >= MAX_RETRIES;
      this.update({ status: "disconnected" }, "info", gaveUp ? `${why}; gave up after ${MAX_RETRIES} retries` : why);
      return;
    }
    this.retries += 1;
    this.update({ status: "waiting to retry" }, "info", `${why}; retry ${this.retries} of ${MAX_RETRIES} in ${delay / 1000} s`);
    this.retryTimer = setTimeout(() => {
      this.retryTimer = null;
      this.open();
    }, delay);
  }

  private detach(socket: SocketLike): void {
    socket.onopen = socket.onmessage = socket.onerror = socket.onclose = null;
    if (this.socket === socket) this.socket = null;
  }

  private cancelRetry(): boolean {
    if (this.retryTimer === null) return false;
    clearTimeout(this.retryTimer);
    this.retryTimer = null;
    return true;
  }

  private update(patch: Partial<Omit<ClientState, "log">>, kind: LogEntry["kind"], text: string): void {
    const entry: LogEntry = { id: this.nextLogId++, time: this.now().toISOString(), kind, text };
    this.state = { ...this.state, ...patch, log: [...this.state.log, entry] };
    this.notify();
  }

  private notify(): void {
    for (const listener of this.listeners) listener();
  }
}
