// The folder rules of the interface, as plain functions over an import graph so that
// a planted violation of each rule can be shown to fail beside the check of the real tree.
//
// A node is a top folder of src (its files outside view/, the feature's model) or a
// top folder's view/ (its React side). Entry modules at the root of src belong to the
// frame, app/.
import { readdirSync, readFileSync, statSync, existsSync } from "node:fs";
import { dirname, join, relative, resolve } from "node:path";
import ts from "typescript";

/** The model, storage and service layers every screen builds on; no React in them. */
export const LOWER = new Set(["util", "platform", "logs", "document", "records", "storage", "search", "service", "auth", "sync", "agent", "images"]);
/** The frame: the only folder that composes any feature's views. */
export const FRAME = "app";
/**
 * A feature's React bindings (its context providers and hooks) hand its state to any
 * view; what only the frame may take from another feature is a component to render.
 */
const BINDING = /(^|\/)(use[A-Z]\w*\.ts|\w*(Provider|Context)\.tsx?)$/;

const REACT_PACKAGE = /^(react|react-dom|react-router|react-instantsearch|@testing-library\/react)(\/|$)/;

export interface ImportEdge {
  /** A file, relative to src. */
  from: string;
  /** A file relative to src, or a package's name when `external`. */
  to: string;
  external?: boolean;
}

export interface Violation {
  rule: "lower" | "react" | "view" | "cycle" | "unresolved";
  detail: string;
}

export function nodeOf(file: string): string {
  const parts = file.split("/");
  if (parts.length === 1) return FRAME;
  return parts[1] === "view" && parts.length > 2 ? `${parts[0]}/view` : parts[0];
}

const isView = (node: string) => node.endsWith("/view");
const topOf = (node: string) => node.split("/")[0];
/** Nodes that may use React: views, the frame and the kit. */
const mayUseReact = (node: string) => isView(node) || node === FRAME || node === "ui";
const isLower = (node: string) => LOWER.has(node);

/** The import edges between nodes, one per pair, with an example file edge for messages. */
export function nodeGraph(edges: ImportEdge[]): Map<string, Map<string, ImportEdge>> {
  const graph = new Map<string, Map<string, ImportEdge>>();
  for (const edge of edges) {
    if (edge.external) continue;
    const from = nodeOf(edge.from);
    const to = nodeOf(edge.to);
    if (from === to) continue;
    if (!graph.has(from)) graph.set(from, new Map());
    if (!graph.get(from)!.has(to)) graph.get(from)!.set(to, edge);
  }
  return graph;
}

export function findCycle(graph: Map<string, Map<string, unknown>>): string[] | null {
  const state = new Map<string, "open" | "done">();
  const stack: string[] = [];
  const visit = (node: string): string[] | null => {
    if (state.get(node) === "done") return null;
    if (state.get(node) === "open") return [...stack.slice(stack.indexOf(node)), node];
    state.set(node, "open");
    stack.push(node);
    for (const next of graph.get(node)?.keys() ?? []) {
      const cycle = visit(next);
      if (cycle) return cycle;
    }
    stack.pop();
    state.set(node, "done");
    return null;
  };
  for (const node of [...graph.keys()].sort()) {
    const cycle = visit(node);
    if (cycle) return cycle;
  }
  return null;
}

/** Every broken rule in a set of file-level import edges (and the files that exist, for .tsx outside views). */
export function checkLayers(edges: ImportEdge[], files: string[] = []): Violation[] {
  const out: Violation[] = [];
  const say = (rule: Violation["rule"], e: ImportEdge, why: string) => out.push({ rule, detail: `${e.from} imports ${e.to}: ${why}` });
  for (const file of files) {
    if (file.endsWith(".tsx") && !mayUseReact(nodeOf(file))) out.push({ rule: "react", detail: `${file}: a React component outside view/, app/ and ui/` });
  }
  for (const e of edges) {
    const from = nodeOf(e.from);
    if (e.external) {
      if (REACT_PACKAGE.test(e.to) && !mayUseReact(from)) say("react", e, "React outside view/, app/ and ui/");
      continue;
    }
    const to = nodeOf(e.to);
    if (from === to) continue;
    // 1. Lower folders build on each other only.
    if (isLower(from) && !isLower(to)) say("lower", e, `the lower folder ${from} reaches up into ${to}`);
    // 2. A model (and every lower folder) stays free of React and of views.
    if (!mayUseReact(from) && (isView(to) || to === "ui" || e.to.endsWith(".tsx"))) say("react", e, `${from} is no view but imports a view`);
    // 3. Only the frame composes another feature's views.
    if (isView(to) && from !== FRAME && topOf(from) !== topOf(to) && !BINDING.test(e.to)) say("view", e, `only ${FRAME}/ may render another feature's view`);
  }
  // 4. No cycles anywhere.
  const cycle = findCycle(nodeGraph(edges));
  if (cycle) out.push({ rule: "cycle", detail: cycle.join(" -> ") });
  return out;
}

// Reading the real tree.

const SOURCE = /\.(tsx?|mts)$/;
const TEST = /\.test\.tsx?$/;

/** Source files of a tree, relative to it; tests and their testing/ helpers may reach across layers to build fixtures. */
export function sourceFiles(root: string, dir = root): string[] {
  return readdirSync(dir)
    .sort()
    .flatMap((name) => {
      const path = join(dir, name);
      if (statSync(path).isDirectory()) return name === "testing" || name === "node_modules" ? [] : sourceFiles(root, path);
      return SOURCE.test(name) && !TEST.test(name) && !name.endsWith(".d.ts") ? [relative(root, path)] : [];
    });
}

/**
 * Every module a source text names: static and type imports, re-exports, side-effect
 * imports, `import()` and workers (`new URL("./x.ts", import.meta.url)`), with comments ignored.
 */
export function importSpecifiers(text: string): string[] {
  const info = ts.preProcessFile(text, true, true);
  const names = info.importedFiles.map((f) => f.fileName);
  for (const m of text.matchAll(/new\s+URL\(\s*["'`]([^"'`]+)["'`]\s*,\s*import\.meta\.url\s*\)/g)) names.push(m[1]);
  return names;
}

const CANDIDATES = ["", ".ts", ".tsx", "/index.ts", "/index.tsx"];

/** The file (relative to root) a relative specifier names, null for files no layer owns (styles, assets), undefined when nothing matches. */
export function resolveSpecifier(root: string, fromFile: string, spec: string): string | null | undefined {
  const path = resolve(root, dirname(fromFile), spec.replace(/[?#].*$/, ""));
  // The bundler lets a TypeScript module be named with .js.
  const base = path.replace(/\.js$/, "");
  for (const suffix of CANDIDATES) {
    const file = base + suffix;
    if (SOURCE.test(file) && existsSync(file) && statSync(file).isFile()) return relative(root, file);
  }
  return existsSync(path) && statSync(path).isFile() ? null : undefined;
}

/** The import edges of the tree at root, and the relative imports that name no file. */
export function readTree(root: string): { files: string[]; edges: ImportEdge[]; unresolved: Violation[] } {
  const files = sourceFiles(root);
  const edges: ImportEdge[] = [];
  const unresolved: Violation[] = [];
  for (const from of files) {
    for (const spec of importSpecifiers(readFileSync(join(root, from), "utf8"))) {
      if (!spec.startsWith(".")) {
        edges.push({ from, to: spec, external: true });
        continue;
      }
      const to = resolveSpecifier(root, from, spec);
      if (to === undefined) unresolved.push({ rule: "unresolved", detail: `${from} imports ${spec}, which names no file` });
      else if (to !== null && !to.startsWith("..")) edges.push({ from, to });
    }
  }
  return { files, edges, unresolved };
}
