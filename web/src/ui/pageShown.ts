import { createContext, useContext } from "react";

// Whether the page around a component is on screen. Document pages kept alive
// behind another one are not; a component outside any page host always is.
export const PageShownContext = createContext(true);

export function usePageShown(): boolean {
  return useContext(PageShownContext);
}
