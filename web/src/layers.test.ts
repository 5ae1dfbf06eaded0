// The folder rules: lower folders never import upper ones; a model (and every lower
// folder) never imports React or a view; only app/ renders another feature's view;
// no cycles. Each rule is shown failing on a planted graph before the real tree is checked.
import { mkdirSync, mkdtempSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { dirname, join } from "node:path";
import { afterAll, describe, expect, it } from "vitest";
import { checkLayers, findCycle, importSpecifiers, nodeGraph, nodeOf, readTree, type ImportEdge } from "./testing/layers";

const SRC = dirname(new URL(import.meta.url).pathname);

/** "a.ts -> b.ts" lines to edges; a target without a slash or extension is a package. */
function edges(...lines: string[]): ImportEdge[] {
  return lines.map((line) => {
    const [from, to] = line.split(" -> ");
    return /\.tsx?$/.test(to) ? { from, to } : { from, to, external: true };
  });
}

describe("the rule checker", () => {
  it.each([
    ["a lower folder importing a feature's model", "lower", edges("storage/db.ts -> chat/model/thread.ts")],
    ["a lower folder importing the kit", "lower", edges("service/x.ts -> ui/Dialog.tsx")],
    ["a model importing React", "react", edges("chat/model/thread.ts -> react")],
    ["a lower folder importing React", "react", edges("sync/socket.ts -> react-dom/client")],
    ["a model importing its own view", "react", edges("review/model/decide.ts -> review/view/ReviewBar.tsx")],
    ["an editor plugin importing the editor's view", "react", edges("editor/plugins/paste.ts -> editor/view/Editor.tsx")],
    ["a view rendering another feature's view", "view", edges("documents/view/Header.tsx -> sharing/view/ShareButton.tsx")],
    ["a view rendering another feature's view from a sub-folder", "view", edges("editor/view/menus/Bar.tsx -> review/view/ReviewBar.tsx")],
    ["a cycle between two feature models", "cycle", edges("chat/model/a.ts -> review/model/b.ts", "review/model/c.ts -> chat/model/d.ts")],
    ["a cycle through a view", "cycle", edges("chat/view/A.tsx -> review/model/b.ts", "review/model/c.ts -> util/x.ts", "util/y.ts -> chat/view/B.tsx")],
  ])("fails on %s", (_what, rule, planted) => {
    expect(checkLayers(planted).map((v) => v.rule)).toContain(rule);
  });

  it("fails on a React component outside view/, app/ and ui/", () => {
    expect(checkLayers([], ["storage/Panel.tsx", "chat/view/Panel.tsx", "app/App.tsx", "ui/Dialog.tsx"])).toEqual([
      { rule: "react", detail: "storage/Panel.tsx: a React component outside view/, app/ and ui/" },
    ]);
  });

  it("accepts the allowed directions", () => {
    const allowed = edges(
      "app/App.tsx -> sharing/view/ShareButton.tsx",
      "main.tsx -> app/App.tsx",
      "documents/view/Header.tsx -> auth/view/AuthProvider.tsx",
      "editor/view/Editor.tsx -> documents/view/DocumentProvider.tsx",
      "chat/view/Panel.tsx -> review/view/ChatReviewContext.tsx",
      "documents/view/List.tsx -> search/view/useDebouncedSearch.ts",
      "documents/view/Header.tsx -> ui/Menu.tsx",
      "documents/view/Header.tsx -> sharing/model/links.ts",
      "documents/view/Header.tsx -> react",
      "chat/view/Panel.tsx -> chat/model/thread.ts",
      "chat/model/thread.ts -> review/model/decide.ts",
      "editor/view/menus/Menu.tsx -> editor/plugins/paste.ts",
      "review/model/decide.ts -> sync/socket.ts",
      "sync/socket.ts -> util/base64.ts",
      "search/view/Popup.tsx -> search/model/query.ts",
      "search/model/query.ts -> yjs",
    );
    expect(checkLayers(allowed)).toEqual([]);
  });

  it("names nodes by top folder and view/, with root entries in the frame", () => {
    expect(["main.tsx", "chat/model/a.ts", "chat/view/A.tsx", "editor/view/menus/M.tsx", "editor/plugins/p.ts", "view/x.ts"].map(nodeOf)).toEqual([
      "app",
      "chat",
      "chat/view",
      "editor/view",
      "editor",
      "view",
    ]);
    expect(findCycle(nodeGraph(edges("a/x.ts -> b/y.ts", "b/z.ts -> c/w.ts")))).toBeNull();
  });
});

describe("reading imports", () => {
  const root = mkdtempSync(join(tmpdir(), "layers-"));
  afterAll(() => rmSync(root, { recursive: true, force: true }));
  const write = (path: string, text = "export {};\n") => {
    mkdirSync(dirname(join(root, path)), { recursive: true });
    writeFileSync(join(root, path), text);
  };

  it("sees every import form and ignores comments", () => {
    const text = [
      `import a from "./a";`,
      `import { b,`,
      `  c } from '../b/c.ts';`,
      `import type { T } from "./types";`,
      `export * from "./reexport";`,
      `export { d } from "./d";`,
      `import "./side.css";`,
      `const lazy = () => import("./lazy");`,
      `new Worker(new URL("./worker.ts", import.meta.url), { type: "module" });`,
      `// import x from "./commented";`,
      `/* export * from "./blocked"; */`,
      `const s = "from './not-an-import'";`,
    ].join("\n");
    expect(importSpecifiers(text).sort()).toEqual(["../b/c.ts", "./a", "./d", "./lazy", "./reexport", "./side.css", "./types", "./worker.ts"]);
  });

  it("resolves files, folder indexes and extensions, and reports what names nothing", () => {
    write("service/index.ts");
    write("service/request.ts");
    write("ui/Dialog.tsx");
    write("ui/dialog.css", "");
    write("storage/records.ts");
    write("storage/records.test.ts", `import "../chat/Panel.tsx";\n`);
    write("storage/testing/fake.ts", `import "../../chat/Panel.tsx";\n`);
    write(
      "sync/api.ts",
      [
        `import { x } from "../service";`,
        `import { r } from "../service/request.js";`,
        `import { D } from "../ui/Dialog";`,
        `import "../ui/dialog.css";`,
        `import type { R } from "../storage/records.ts";`,
        `import * as Y from "yjs";`,
        `import { gone } from "./missing";`,
      ].join("\n"),
    );
    const tree = readTree(root);
    expect(tree.files).toEqual(["service/index.ts", "service/request.ts", "storage/records.ts", "sync/api.ts", "ui/Dialog.tsx"]);
    expect(tree.edges).toEqual([
      { from: "sync/api.ts", to: "service/index.ts" },
      { from: "sync/api.ts", to: "service/request.ts" },
      { from: "sync/api.ts", to: "ui/Dialog.tsx" },
      { from: "sync/api.ts", to: "storage/records.ts" },
      { from: "sync/api.ts", to: "yjs", external: true },
    ]);
    expect(tree.unresolved.map((v) => v.detail)).toEqual(["sync/api.ts imports ./missing, which names no file"]);
    expect(checkLayers(tree.edges).map((v) => v.rule)).toEqual(["lower", "react"]);
  });
});

describe("the interface's tree", () => {
  const tree = readTree(SRC);

  it("has no import that names no file", () => {
    expect(tree.unresolved.map((v) => v.detail)).toEqual([]);
  });

  it("keeps the folder rules", () => {
    expect(checkLayers(tree.edges, tree.files).map((v) => `${v.rule}: ${v.detail}`)).toEqual([]);
  });

  it("keeps storage below service below sync and auth", () => {
    const graph = nodeGraph(tree.edges);
    const reaches = (from: string, to: string, seen = new Set<string>()): boolean => {
      if (from === to) return true;
      seen.add(from);
      return [...(graph.get(from)?.keys() ?? [])].some((n) => !seen.has(n) && reaches(n, to, seen));
    };
    expect(reaches("storage", "service")).toBe(false);
    expect(reaches("service", "sync")).toBe(false);
    expect(reaches("service", "auth")).toBe(false);
  });
});
