// The stand-in has no dictionary: it answers the spell-check request with no suggestions.
import { json } from "../http.ts";
import type { Router } from "../router.ts";

export function registerSpellcheckRoutes(router: Router): void {
  router.get("/spellcheck", () => json({ suggestions: [] }));
}
