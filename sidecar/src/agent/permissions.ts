import { realpath } from "node:fs/promises";
import path from "node:path";
import { DOCUMENT_TOOL_PREFIX, isDocumentTool } from "./toolNames";

export type PermissionMode = "plan" | "write" | "all";
export type Decision = { behavior: "allow" } | { behavior: "deny"; message: string };

/** The interface's default; an unknown or missing mode is treated the same way it is shown there. */
export function normalizeMode(mode: string | null | undefined): PermissionMode {
  return mode === "plan" || mode === "all" ? mode : "write";
}

const RANK: Record<PermissionMode, number> = { plan: 0, write: 1, all: 2 };

/** The narrower of two modes. */
export function stricterMode(a: PermissionMode, b: PermissionMode): PermissionMode {
  return RANK[a] <= RANK[b] ? a : b;
}

const READ_TOOLS = new Set(["Read", "Grep", "Glob", `${DOCUMENT_TOOL_PREFIX}read_document`]);

const MODE_NAME: Record<PermissionMode, string> = { plan: "Plan", write: "Write", all: "All Tools" };

// The CLI's own modes are no use here: its plan mode does not stop in-process tools and its bypass mode
// refuses to run as root. The CLI runs in its default mode and every tool it asks about is decided here.
export function decide(mode: PermissionMode, toolName: string): Decision {
  if (mode === "all") return { behavior: "allow" };
  if (READ_TOOLS.has(toolName)) return { behavior: "allow" };
  if (mode === "write" && isDocumentTool(toolName)) return { behavior: "allow" };
  const message =
    mode === "plan"
      ? `${toolName} is not allowed in Plan mode, which is read-only. Tell the user what you would change, or ask them to switch to Write or All Tools mode.`
      : `${toolName} is not allowed in Write mode, which may change only the open document. Use the document tools, or ask the user to switch to All Tools mode.`;
  return { behavior: "deny", message };
}

/**
 * The real path of `target`, links resolved. A path that does not exist yet is
 * resolved through its nearest existing folder, so a link higher up still counts.
 */
async function realPathOf(target: string): Promise<string> {
  const rest: string[] = [];
  let current = target;
  for (;;) {
    try {
      return path.join(await realpath(current), ...rest.reverse());
    } catch {
      const parent = path.dirname(current);
      if (parent === current) return target;
      rest.push(path.basename(current));
      current = parent;
    }
  }
}

function isInside(child: string, folder: string): boolean {
  const rel = path.relative(folder, child);
  return rel === "" || (!rel.startsWith("..") && !path.isAbsolute(rel));
}

/** The paths a file tool call would read: Read's file, Grep's and Glob's folder (the working folder when absent). */
function pathsRead(toolName: string, input: Record<string, unknown>): string[] | null {
  const text = (v: unknown) => (typeof v === "string" && v !== "" ? v : null);
  switch (toolName) {
    case "Read":
      return [text(input.file_path) ?? ""];
    case "Grep":
      return [text(input.path) ?? "."];
    case "Glob": {
      // A pattern is matched below the folder; an absolute one or one that climbs out reaches elsewhere.
      const pattern = text(input.pattern) ?? "";
      const climbs = path.isAbsolute(pattern) || pattern.split(/[\\/]/).includes("..");
      return [text(input.path) ?? ".", ...(climbs ? [pattern] : [])];
    }
    default:
      return null;
  }
}

/**
 * `decide`, plus: in the Plan and Write modes the file tools read only inside
 * the working folder, judged on real paths (a link inside the folder that points
 * out of it does not count as inside). A document someone shared must not be
 * able to make the agent read the user's private files into it.
 */
export async function decideCall(mode: PermissionMode, toolName: string, input: Record<string, unknown>, cwd: string): Promise<Decision> {
  const d = decide(mode, toolName);
  if (d.behavior === "deny" || mode === "all") return d;
  const paths = pathsRead(toolName, input ?? {});
  if (!paths) return d;
  const folder = await realPathOf(path.resolve(cwd));
  for (const p of paths) {
    const wanted = p === "" ? "" : path.resolve(cwd, p);
    if (wanted === "" || !isInside(await realPathOf(wanted), folder)) {
      return {
        behavior: "deny",
        message: `${toolName} may read only inside the working folder (${cwd}) in ${MODE_NAME[mode]} mode; ${p || "no path"} is outside it. Ask the user to switch to All Tools mode to read elsewhere.`,
      };
    }
  }
  return d;
}
