import { useEffect, useState } from "react";

export const LOADING_SHOW_AFTER_MS = 200;
export const LOADING_SLOW_AFTER_MS = 2000;

/** Shown while the session is checked; nothing at first so a quick start does not flash. */
export function LoadingScreen() {
  const [phase, setPhase] = useState<"hidden" | "loading" | "slow">("hidden");
  useEffect(() => {
    const show = setTimeout(() => setPhase("loading"), LOADING_SHOW_AFTER_MS);
    const slow = setTimeout(() => setPhase("slow"), LOADING_SLOW_AFTER_MS);
    return () => {
      clearTimeout(show);
      clearTimeout(slow);
    };
  }, []);
  if (phase === "hidden") return null;
  return (
    <div className="loading-screen" role="status" aria-label="Loading application">
      <img src="/logo.png" alt="" className="loading-logo" width={64} height={64} />
      <p className="loading-text">{phase === "slow" ? "Bringing server back to life..." : "Loading..."}</p>
    </div>
  );
}
