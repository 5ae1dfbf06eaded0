export interface CatalogueEntry {
  n: string[];
  u: string;
  a: string;
  v?: string[];
}
export type Catalogue = Record<string, CatalogueEntry[]>;
export const GROUP_CATEGORY: Record<number, string>;
export const CATEGORIES: string[];
export function unicodeVersion(emojiVersion: unknown): string;
export function codePointsOf(text: string): string;
export function buildCatalogue(data: object[], shortcodes: Record<string, string | string[]>): Catalogue;
