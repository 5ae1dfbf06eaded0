import { createSdkMcpServer, tool } from "@anthropic-ai/claude-agent-sdk";
import { z } from "zod";
import type { ToolBridge } from "./toolBridge";
import { DOCUMENT_SERVER, DOCUMENT_TOOL_PREFIX, DOCUMENT_TOOLS, type DocumentToolName } from "./toolNames";

type ToolContent = { content: Array<{ type: "text"; text: string }>; isError?: boolean };

/** The editor answers with its result envelope; the agent gets it as JSON, and a failure as an error result. */
export function toToolContent(result: unknown): ToolContent {
  if (result !== null && typeof result === "object" && (result as { success?: unknown }).success === false) {
    const error = (result as { error?: unknown }).error;
    return { content: [{ type: "text", text: typeof error === "string" && error ? error : JSON.stringify(result) }], isError: true };
  }
  return { content: [{ type: "text", text: JSON.stringify(result) }] };
}

const format = z
  .enum(["md", "html"])
  .optional()
  .describe('"md" for Markdown; otherwise the HTML subset (p, h1-h4, ul/ol/li, blockquote, pre/code, table, img, hr, strong, em, a, code)');
const line = z
  .number()
  .int()
  .describe("0-based line number from the read_document listing (0 is the title). Negative counts from the end: -1 is after the last line");
const markup = z.string().describe("The new content, in the given format");

/** What the agent reads about each tool; keyed by the shared list, so a tool cannot be left out or added here alone. */
const DEFINITIONS: Record<DocumentToolName, { description: string; schema: z.ZodRawShape }> = {
  read_document: {
    description:
      'Read the open document. "txt" or "md" (default "txt") gives the numbered line listing "<n> | <text>" that every other tool\'s line numbers refer to; "html" and "json" give the whole document without line numbers. Returns {success, title, publicId, emojiIcon, content}.',
    schema: { format: z.enum(["md", "txt", "html", "json"]).optional().describe("Rendering; default txt (the numbered listing)") },
  },
  insert_line: {
    description:
      "Insert content so that it becomes line `line`; the line that was there and all after it move down. line 0 replaces the title when the content starts with a title (# in Markdown), else inserts right after the title. Use -1 to append at the end. Re-read the document afterwards: numbers shift.",
    schema: { markup, format, line },
  },
  delete_line: {
    description:
      "Delete line `line` of the listing (a paragraph, heading, list item, table row or code line). Line 0 clears the title text. Re-read the document afterwards: numbers shift.",
    schema: { line },
  },
  replace_line: {
    description:
      "Replace lines `line` to `endLine` (inclusive; only `line` when endLine is omitted) with new content. Blank markup leaves an empty paragraph. The range must stay within one kind of block (one list level, one table, one code block).",
    schema: { markup, format, line, endLine: z.number().int().optional().describe("Last line to replace, inclusive") },
  },
  add_comment: {
    description:
      'Add a comment to a span of text. Quote a piece of the document in textWithMarker and mark the commented words with the anchor and head markers, e.g. "the [quick] fox". The first occurrence at or after line `line` is used.',
    schema: {
      anchorAndHead: z
        .object({
          textWithMarker: z.string().describe("Exact document text with the markers around the commented span"),
          anchorMarker: z.string().optional().describe('Start marker, default "["'),
          headMarker: z.string().optional().describe('End marker, default "]"'),
          line: z.number().int().optional().describe("Line to start searching from"),
        })
        .describe("Where the comment goes"),
      content: z.string().describe("The comment text"),
      format: z.enum(["md", "html"]).optional().describe('Format of the comment text, default "md"'),
    },
  },
  upload_image: {
    description:
      "Upload an image for this document from base64 data or from a URL (exactly one of the two) and get its URL back. The image is not placed in the document: insert it afterwards with insert_line, e.g. ![alt](url).",
    schema: {
      base64: z.string().optional().describe("Image bytes in standard base64, without a data: prefix"),
      url: z.string().optional().describe("https address to fetch the image from (no other scheme is fetched)"),
      fileType: z.enum(["png", "jpeg", "webp", "gif"]).optional().describe("Image type; detected from the bytes when omitted"),
    },
  },
  change_emoji: {
    description: "Set the document's emoji icon to a single emoji (a flag, a keycap or one emoji sequence).",
    schema: { emoji: z.string().describe("One emoji") },
  },
};

export function documentToolServer(sessionId: string, bridge: ToolBridge) {
  const run = (name: string) => async (args: unknown) => {
    try {
      return toToolContent(await bridge.call(sessionId, DOCUMENT_TOOL_PREFIX + name, args));
    } catch (err) {
      return { content: [{ type: "text" as const, text: err instanceof Error ? err.message : String(err) }], isError: true };
    }
  };
  return createSdkMcpServer({
    name: DOCUMENT_SERVER,
    version: "1.0.0",
    tools: DOCUMENT_TOOLS.map((name) => tool(name, DEFINITIONS[name].description, DEFINITIONS[name].schema, run(name))),
  });
}
