import { resolve } from "node:path";
import { defineConfig } from "vitest/config";
import { inlineThemeScript } from "./src/app/theme/inlineThemeScript";
import { sqliteWasmAssets } from "./src/search/model/sqliteWasmAssets";

// One build, three pages. The shell compresses everything under dist/ into its
// asset table, so the output layout here is what the window sees at run time.
export default defineConfig({
  base: "/",
  plugins: [inlineThemeScript(), sqliteWasmAssets()],
  esbuild: { jsx: "automatic" },
  define: {
    __API_URL__: JSON.stringify(process.env.TESSEL_API_URL ?? "http://127.0.0.1:8787"),
    // Host of the public image storage; empty keeps the upload address's own host.
    __PUBLIC_IMAGE_HOST__: JSON.stringify(process.env.TESSEL_PUBLIC_IMAGE_HOST ?? ""),
  },
  build: {
    outDir: "dist",
    emptyOutDir: true,
    target: "es2022",
    rollupOptions: {
      input: {
        index: resolve(__dirname, "index.html"),
        editor: resolve(__dirname, "editor.html"),
        wsdebugger: resolve(__dirname, "wsdebugger.html"),
      },
    },
  },
  // The search worker is a module worker; SQLite's package must not be pre-bundled
  // or its wasm URL stops resolving in the dev server.
  worker: { format: "es" },
  optimizeDeps: { exclude: ["@sqlite.org/sqlite-wasm"] },
  server: { port: 5987, strictPort: true },
  test: {
    environment: "node",
    include: ["src/**/*.test.ts", "src/**/*.test.tsx", "scripts/**/*.test.ts"],
  },
});
