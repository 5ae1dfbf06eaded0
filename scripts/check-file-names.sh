#!/usr/bin/env bash
# One file-name style per language. TypeScript and JavaScript: camelCase, or PascalCase for a
# file named after the component or class it exports (dots only before the kinds: .test, .d, .bench).
# C++: snake_case. Folder names are free.
set -uo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."
bad=$(git ls-files --cached --others --exclude-standard -- '*.ts' '*.tsx' '*.mts' '*.mjs' '*.js' '*.cjs' '*.cpp' '*.h' '*.c' |
  grep -v -e '/node_modules/' -e '^web/public/' | while read -r path; do
    name=${path##*/}
    case "$name" in
      *.cpp | *.h | *.c) [[ $name =~ ^[a-z0-9]+(_[a-z0-9]+)*\.(cpp|h|c)$ ]] || echo "$path" ;;
      *) [[ $name =~ ^[A-Za-z][A-Za-z0-9]*(\.[a-z0-9]+)+$ ]] || echo "$path" ;;
    esac
  done)
if [ -n "$bad" ]; then
  echo "file names outside the project's style (camelCase or PascalCase for TypeScript/JavaScript, snake_case for C++):"
  echo "$bad"
  exit 1
fi
