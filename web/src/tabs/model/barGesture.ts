// What a press on the tab bar's empty space means. Starting the window drag on the
// press itself hands the pointer to the window manager, which then swallows the
// second click of a double click (sometimes, depending on timing). So a press only
// arms the drag; the drag starts once the pointer has moved a few pixels with the
// button held, and a second press of a double click maximises.

const DRAG_THRESHOLD_PX = 4;

type BarAction = "none" | "maximise" | "drag";

interface BarGesture {
  down(x: number, y: number, clickCount: number): BarAction;
  move(x: number, y: number, buttonHeld: boolean): BarAction;
  up(): void;
}

export function createBarGesture(threshold = DRAG_THRESHOLD_PX): BarGesture {
  let armed: { x: number; y: number } | null = null;
  return {
    down(x, y, clickCount) {
      if (clickCount >= 2) {
        armed = null;
        return clickCount === 2 ? "maximise" : "none";
      }
      armed = { x, y };
      return "none";
    },
    move(x, y, buttonHeld) {
      if (!armed) return "none";
      if (!buttonHeld) {
        armed = null;
        return "none";
      }
      if (Math.hypot(x - armed.x, y - armed.y) < threshold) return "none";
      armed = null;
      return "drag";
    },
    up() {
      armed = null;
    },
  };
}
