// One colour per person, the same in every window and for every peer: the
// cursor of a collaborator, the tint of an agent edit made for them.

export const USER_PALETTE: readonly string[] = [
  "#FF0000",
  "#DC143C",
  "#B22222",
  "#8B0000",
  "#FF1493",
  "#C71585",
  "#DB7093",
  "#FF69B4",
  "#D81B60",
  "#AD1457",
  "#880E4F",
  "#E91E63",
  "#9C27B0",
  "#8E24AA",
  "#7B1FA2",
  "#6A1B9A",
  "#4A148C",
  "#673AB7",
  "#5E35B1",
  "#512DA8",
  "#4527A0",
  "#311B92",
  "#3F51B5",
  "#3949AB",
  "#303F9F",
  "#283593",
  "#1A237E",
  "#2196F3",
  "#1E88E5",
  "#1976D2",
  "#1565C0",
  "#0D47A1",
  "#039BE5",
  "#0288D1",
  "#0277BD",
  "#01579B",
  "#00ACC1",
  "#0097A7",
  "#00838F",
  "#006064",
  "#009688",
  "#00897B",
  "#00796B",
  "#00695C",
  "#004D40",
  "#43A047",
  "#388E3C",
  "#2E7D32",
  "#1B5E20",
  "#558B2F",
  "#33691E",
  "#689F38",
  "#827717",
  "#9E9D24",
  "#AFB42B",
  "#F9A825",
  "#F57F17",
  "#FF8F00",
  "#FF6F00",
  "#EF6C00",
  "#E65100",
  "#F4511E",
  "#E64A19",
  "#D84315",
  "#BF360C",
  "#795548",
  "#6D4C41",
  "#5D4037",
  "#4E342E",
  "#3E2723",
  "#607D8B",
  "#546E7A",
  "#455A64",
  "#37474F",
  "#263238",
  "#8B0000",
  "#FF1493",
  "#1976D2",
  "#00796B",
  "#FF4500",
  "#FF6347",
  "#FF7F50",
  "#CD5C5C",
  "#E9967A",
  "#FA8072",
  "#800000",
  "#A52A2A",
  "#8B4513",
  "#D2691E",
  "#B8860B",
  "#DAA520",
  "#6B8E23",
  "#2E8B57",
  "#008B8B",
  "#4682B4",
  "#9400D3",
  "#FF30C0",
  "#FF3090",
  "#FF3060",
  "#B71C1C",
];

/** The palette class of a public id (or any text): "uc-" and six hexadecimal digits. */
export function publicIdToColor(id: string): string {
  let h = 0;
  for (let i = 0; i < id.length; i++) h = (Math.imul(h, 31) + id.charCodeAt(i)) | 0;
  return `uc-${USER_PALETTE[Math.abs(h) % USER_PALETTE.length].slice(1)}`;
}

let installed = false;

/**
 * Gives every palette class its base colour; `--uc` is what drawings use, so dark
 * mode can darken it in one place.
 */
export function installUserColorStyles(doc: Document = document): void {
  if (installed || !doc?.head) return;
  installed = true;
  const rules = [...new Set(USER_PALETTE)].map((c) => {
    const cls = `uc-${c.slice(1)}`;
    return `.${cls}{--uc-base:${c};--uc:${c}}:root.dark .${cls}{--uc:color-mix(in srgb,${c} 70%,black)}`;
  });
  // A constructed sheet, not a <style> element: the shell's content policy refuses
  // inline style elements, while sheets built through the CSSOM still apply.
  const View = doc.defaultView as (Window & typeof globalThis) | null;
  if (View?.CSSStyleSheet && "adoptedStyleSheets" in doc) {
    const sheet = new View.CSSStyleSheet();
    sheet.replaceSync(rules.join("\n"));
    doc.adoptedStyleSheets = [...doc.adoptedStyleSheets, sheet];
    return;
  }
  const style = doc.createElement("style");
  style.dataset.userColors = "";
  style.textContent = rules.join("\n");
  doc.head.appendChild(style);
}
