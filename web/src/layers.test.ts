// Feature folders depend one way. A cycle between two folders means a shared
// type or helper lives above one of its users; it has to move below both.
import { existsSync, readdirSync, readFileSync, statSync } from "node:fs";
import { dirname, join, relative, resolve } from "node:path";
import { describe, expect, it } from "vitest";

const SRC = dirname(new URL(import.meta.url).pathname);

function sourceFiles(dir: string): string[] {
  return readdirSync(dir).flatMap((name) => {
    const path = join(dir, name);
    if (statSync(path).isDirectory()) return name === "testing" ? [] : sourceFiles(path);
    return /\.tsx?$/.test(name) && !/\.test\.tsx?$/.test(name) ? [path] : [];
  });
}

/**
 * Top-level folder under src of an import target (or its `view` folder, a node of its
 * own: a lower folder's React views sit above it), or null for the entry modules.
 * A target may name a file (extension left off) or a folder, meaning its index.
 */
function folderOf(path: string): string | null {
  const parts = relative(SRC, path).split("/");
  if (parts[0] === "" || parts[0] === "..") return null;
  if (parts.length > 2 && parts[1] === "view") return `${parts[0]}/view`;
  if (parts.length > 1) return parts[0];
  return existsSync(path) && statSync(path).isDirectory() ? parts[0] : null;
}

function folderGraph(): Map<string, Set<string>> {
  const graph = new Map<string, Set<string>>();
  for (const file of sourceFiles(SRC)) {
    const from = folderOf(file);
    if (!from) continue;
    const text = readFileSync(file, "utf8");
    for (const m of text.matchAll(/(?:from|import)\s*\(?\s*["'](\.{1,2}(?:\/[^"']*)?)["']/g)) {
      const to = folderOf(resolve(dirname(file), m[1]));
      if (!to || to === from) continue;
      if (!graph.has(from)) graph.set(from, new Set());
      graph.get(from)!.add(to);
    }
  }
  return graph;
}

function findCycle(graph: Map<string, Set<string>>): string[] | null {
  const state = new Map<string, "open" | "done">();
  const stack: string[] = [];
  const visit = (node: string): string[] | null => {
    if (state.get(node) === "done") return null;
    if (state.get(node) === "open") return [...stack.slice(stack.indexOf(node)), node];
    state.set(node, "open");
    stack.push(node);
    for (const next of graph.get(node) ?? []) {
      const cycle = visit(next);
      if (cycle) return cycle;
    }
    stack.pop();
    state.set(node, "done");
    return null;
  };
  for (const node of graph.keys()) {
    const cycle = visit(node);
    if (cycle) return cycle;
  }
  return null;
}

// The model, storage and service layers every screen builds on. They import
// nothing from the interface folders above them.
const LOWER = ["util", "platform", "document", "records", "storage", "search", "service", "auth", "sync", "agent"];

describe("lower feature folders", () => {
  const graph = folderGraph();

  it("import only each other, without cycles", () => {
    const lower = new Map([...graph].filter(([from]) => LOWER.includes(from)));
    for (const [from, targets] of lower) {
      expect(
        [...targets].filter((t) => !LOWER.includes(t)),
        `${from} imports`,
      ).toEqual([]);
    }
    expect(findCycle(lower)).toBeNull();
  });

  it("keep storage below service below sync", () => {
    const reaches = (from: string, to: string, seen = new Set<string>()): boolean => {
      if (from === to) return true;
      seen.add(from);
      return [...(graph.get(from) ?? [])].some((n) => !seen.has(n) && reaches(n, to, seen));
    };
    expect(reaches("storage", "service")).toBe(false);
    expect(reaches("service", "sync")).toBe(false);
    expect(reaches("service", "auth")).toBe(false);
  });
});

describe("all feature folders", () => {
  it("depend one way, without a cycle anywhere", () => {
    expect(findCycle(folderGraph())).toBeNull();
  });
});
