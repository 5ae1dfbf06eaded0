# Shared by format.sh and lint.sh: what each tool looks at.
# shellcheck shell=bash
prettier_globs=("web/**/*.{ts,tsx,js,mjs}" "sidecar/**/*.{ts,js,mjs}" "server/**/*.{ts,js,mjs}" "e2e/**/*.{js,mjs}" "eslint.config.mjs")
cpp_files() { git ls-files -z 'shell/*.cpp' 'shell/*.h' 'shell/*.hpp' 'shell/*.cc'; }
