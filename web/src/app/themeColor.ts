export const THEME_COLORS = ["slate", "zinc", "stone", "taupe", "mist", "olive", "gray", "neutral"] as const;
export type ThemeColor = (typeof THEME_COLORS)[number];

// "gray" and "neutral" are not among the classes cleared: the palettes they name
// are the style sheet's defaults, which need no class to take effect.
const COLOR_CLASSES = ["slate", "zinc", "stone", "taupe", "mist", "olive"];

export function changeThemeColor(name: string, body: HTMLElement = document.body): void {
  if (!(THEME_COLORS as readonly string[]).includes(name)) {
    throw new Error(`Invalid color: ${name}. Available colors: ${THEME_COLORS.join(", ")}`);
  }
  body.classList.remove(...COLOR_CLASSES);
  body.classList.add(name);
}
