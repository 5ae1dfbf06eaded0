// Initials for avatars: "ada.lovelace@x.org" -> "AL", "grace-hopper" -> "GH", "Alan" -> "A".

const SEPARATORS = /[._-]/;

function firstLetters(parts: string[]): string {
  return parts
    .filter((p) => p !== "")
    .slice(0, 2)
    .map((p) => p[0])
    .join("");
}

export function initialsOf(text: string): string {
  const t = text.trim();
  if (t === "") return "?";
  let letters: string;
  if (t.includes("@")) letters = firstLetters(t.split("@")[0].split(SEPARATORS));
  else if (SEPARATORS.test(t)) letters = firstLetters(t.split(SEPARATORS));
  else letters = t[0];
  return (letters || t[0]).toUpperCase();
}
