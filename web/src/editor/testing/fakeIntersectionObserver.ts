// jsdom has no layout and no IntersectionObserver: this one reports what the test says.
export class FakeObserver {
  static all: FakeObserver[] = [];
  targets = new Set<Element>();
  constructor(private readonly callback: (entries: IntersectionObserverEntry[]) => void) {
    FakeObserver.all.push(this);
  }
  observe(el: Element) {
    this.targets.add(el);
  }
  unobserve(el: Element) {
    this.targets.delete(el);
  }
  disconnect() {
    this.targets.clear();
  }
  /** Reports every observed element, near the screen when `near` says so. */
  report(near: (el: Element) => boolean) {
    this.callback([...this.targets].map((target) => ({ target, isIntersecting: near(target) }) as IntersectionObserverEntry));
  }
}

/** Installs the fake as the page's IntersectionObserver; returns the removal. */
export function installFakeObserver(): () => void {
  FakeObserver.all = [];
  (globalThis as { IntersectionObserver?: unknown }).IntersectionObserver = FakeObserver;
  return () => {
    delete (globalThis as { IntersectionObserver?: unknown }).IntersectionObserver;
  };
}
