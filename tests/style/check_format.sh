#!/usr/bin/env bash
# Fails when a C++ file of the tree differs from what .clang-format makes of it,
# naming each such file. Skips (77) where clang-format is missing.
set -uo pipefail
root="${1:?usage: check_format.sh SOURCE_DIR}"
cd "$root" || exit 2
command -v clang-format >/dev/null || { echo "clang-format not found" >&2; exit 77; }
if git rev-parse --is-inside-work-tree >/dev/null 2>&1; then
  list() { git ls-files -z --cached --others --exclude-standard -- '*.cpp' '*.h'; }
else
  list() { find . -path ./build -prune -o \( -name '*.cpp' -o -name '*.h' \) -print0; }
fi
# clang-format names each file that would change in its warnings.
bad=$(list | xargs -0 -r -n 40 -P "$(nproc)" clang-format --dry-run 2>&1 |
      sed -n 's/^\(.*\):[0-9]*:[0-9]*: warning: .*/\1/p' | sort -u)
[ -z "$bad" ] && exit 0
echo "$bad" | sed 's/^/not formatted (clang-format -i): /'
exit 1
