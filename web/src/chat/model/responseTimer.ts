// The silence watch of a running reply: one timer, restarted by each sign of
// life. A tool still at work is progress, not silence, but only up to a limit:
// a process that died mid-tool must not hold the turn open for ever.
export const RESPONSE_TIMEOUT_MS = 60_000;
/** How long a turn may stay silent while a tool is at work (the agent's own tools may run for minutes). */
export const TOOL_SILENCE_LIMIT_MS = 10 * 60_000;

export class ResponseTimer {
  private timer: ReturnType<typeof setTimeout> | null = null;
  private lastActivity = 0;

  constructor(
    private readonly onTimeout: () => void,
    private readonly toolAtWork: () => boolean,
    private readonly now: () => number,
  ) {}

  restart(): void {
    this.stop();
    this.lastActivity = this.now();
    const fire = () => {
      if (this.toolAtWork() && this.now() - this.lastActivity < TOOL_SILENCE_LIMIT_MS) {
        this.timer = setTimeout(fire, RESPONSE_TIMEOUT_MS);
        return;
      }
      this.timer = null;
      this.onTimeout();
    };
    this.timer = setTimeout(fire, RESPONSE_TIMEOUT_MS);
  }

  stop(): void {
    if (this.timer) clearTimeout(this.timer);
    this.timer = null;
  }
}
