/**
 * Runs `run` at the next display frame, or after 50 ms when the web view delivers
 * no frame (WebKitGTK holds animation frames back while nothing repaints, as under
 * a headless display). Returns a function that cancels it.
 */
export function nextFrame(run: () => void): () => void {
  let done = false;
  const once = () => {
    if (done) return;
    done = true;
    cancelAnimationFrame(frame);
    clearTimeout(timer);
    run();
  };
  const frame = requestAnimationFrame(once);
  const timer = setTimeout(once, 50);
  return () => {
    done = true;
    cancelAnimationFrame(frame);
    clearTimeout(timer);
  };
}
