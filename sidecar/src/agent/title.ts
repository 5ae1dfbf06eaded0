import { query } from "@anthropic-ai/claude-agent-sdk";
import type { SidecarConfig } from "../config";
import { baseOptions } from "./cli";

export function cleanTitle(raw: string): string {
  const first =
    raw
      .split("\n")
      .map((l) => l.trim())
      .find((l) => l !== "") ?? "";
  const t = first
    .replace(/^(title:\s*)/i, "")
    .replace(/^[#*"'`\s]+|[*"'`\s]+$/g, "")
    .replace(/[.\s]+$/, "")
    .replace(/\s+/g, " ");
  return t.length > 80 ? `${t.slice(0, 79).trimEnd()}…` : t;
}

/** A one-shot query without tools; it ends by itself after one answer and leaves no session behind. */
export async function generateTitle(config: SidecarConfig, cwd: string, userText: string, replyText: string): Promise<string | null> {
  const prompt = [
    "Write a title of at most six words for a conversation that begins like this. Reply with the title only.",
    "",
    `User: ${userText.slice(0, 2000)}`,
    "",
    `Assistant: ${replyText.slice(0, 2000)}`,
  ].join("\n");
  const q = query({
    prompt,
    options: {
      ...baseOptions(config, cwd),
      model: config.titleModel,
      systemPrompt: "You name conversations with short, specific titles.",
      tools: [],
      maxTurns: 1,
      persistSession: false,
    },
  });
  let title: string | null = null;
  for await (const m of q) {
    if (m.type === "result" && m.subtype === "success" && !m.is_error) title = cleanTitle(m.result);
  }
  return title || null;
}
