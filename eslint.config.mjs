// One config for every TypeScript and JavaScript folder (interface, sidecar, service, end-to-end tests):
// the same rules everywhere, one install of the tools at the root. Formatting is Prettier's, never ESLint's.
import js from "@eslint/js";
import tseslint from "typescript-eslint";
import reactHooks from "eslint-plugin-react-hooks";
import globals from "globals";

export default tseslint.config(
  {
    ignores: ["**/node_modules/**", "**/dist/**", "build*/**", ".tools/**", "shell/**", "web/public/**", "web/patches/**", "bench-results/**"],
  },
  js.configs.recommended,
  ...tseslint.configs.recommended,
  {
    languageOptions: { ecmaVersion: 2023, sourceType: "module", globals: { ...globals.node } },
    rules: {
      // A leading underscore marks a parameter or binding kept on purpose (callback shapes, rest-omits).
      // Empty catches are the retry loops that poll for a process coming up; other empty blocks stay errors.
      "no-empty": ["error", { allowEmptyCatch: true }],
      "@typescript-eslint/no-unused-vars": [
        "error",
        { argsIgnorePattern: "^_", varsIgnorePattern: "^_", caughtErrorsIgnorePattern: "^_", ignoreRestSiblings: true },
      ],
    },
  },
  {
    files: ["web/**/*.{ts,tsx,js,mjs}"],
    languageOptions: { globals: { ...globals.browser, ...globals.worker } },
    plugins: { "react-hooks": reactHooks },
    // The two classic hook rules only: the compiler-oriented rules of the plugin's newer presets judge
    // patterns this interface uses deliberately (refs read during render for the editor's views).
    rules: {
      "react-hooks/rules-of-hooks": "error",
      "react-hooks/exhaustive-deps": "error",
    },
  },
  {
    files: ["**/*.test.{ts,tsx,mjs}", "**/test/**", "**/testing/**", "**/bench/**"],
    // Tests and benchmarks poke at wire payloads and library internals whose shapes are the thing under test.
    rules: { "@typescript-eslint/no-explicit-any": "off" },
  },
  {
    files: ["e2e/**/*.{js,mjs}"],
    // Functions handed to the page run in the browser.
    languageOptions: { globals: { ...globals.node, ...globals.browser } },
  },
);
