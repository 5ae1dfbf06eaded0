// The sentence that tells the user what an export wrote.
import type { ExportSummary } from "./exportDocument";

const count = (n: number, one: string, many: string) => `${n} ${n === 1 ? one : many}`;

export function describeExport(filename: string, summary: ExportSummary): string {
  const parts = ["the text"];
  if (summary.images > 0) parts.push(count(summary.images, "image", "images"));
  parts.push(summary.commentThreads > 0 ? `${count(summary.commentThreads, "comment thread", "comment threads")} as footnotes` : "no comments");
  const list = parts.length > 1 ? `${parts.slice(0, -1).join(", ")} and ${parts.at(-1)}` : parts[0];
  let text = `Saved “${filename}” with ${list}.`;
  if (summary.imagesLeftOut > 0) {
    text += ` ${count(summary.imagesLeftOut, "image", "images")} could not be fetched and ${summary.imagesLeftOut === 1 ? "keeps its" : "keep their"} web address.`;
  }
  return text;
}
