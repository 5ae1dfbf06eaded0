// Build plugin: puts SQLite's wasm binary at the fixed address "/sqlite-wasm/sqlite3.wasm"
// the search worker loads it from. The bundler also emits a hashed copy under
// /assets/ (the package references it by URL); the fixed one survives rebuilds and
// lets the worker avoid depending on the hashed name.
import { readFileSync } from "node:fs";
import { createRequire } from "node:module";
import { dirname, join } from "node:path";
import type { Plugin } from "vite";

const SQLITE_WASM_PATH = "sqlite-wasm/sqlite3.wasm";

function wasmFile(): string {
  const require = createRequire(import.meta.url);
  const pkg = require.resolve("@sqlite.org/sqlite-wasm/package.json");
  return join(dirname(pkg), "sqlite-wasm", "jswasm", "sqlite3.wasm");
}

export function sqliteWasmAssets(): Plugin {
  return {
    name: "tessel-sqlite-wasm",
    configureServer(server) {
      server.middlewares.use(`/${SQLITE_WASM_PATH}`, (_req, res) => {
        res.setHeader("Content-Type", "application/wasm");
        res.end(readFileSync(wasmFile()));
      });
    },
    generateBundle() {
      this.emitFile({ type: "asset", fileName: SQLITE_WASM_PATH, source: readFileSync(wasmFile()) });
    },
  };
}
