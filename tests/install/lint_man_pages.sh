#!/bin/sh
# The manual pages render without a warning in both formatters; skipped (77)
# where neither is installed.
status=0
ran=0
for page in "$@"; do
    if command -v groff >/dev/null 2>&1; then
        ran=1
        out=$(groff -man -ww -z "$page" 2>&1)
        [ -n "$out" ] && { echo "groff: $out"; status=1; }
    fi
    if command -v mandoc >/dev/null 2>&1; then
        ran=1
        mandoc -T lint -W style "$page" || status=1
    fi
done
[ "$ran" = 1 ] || { echo "neither groff nor mandoc is installed"; exit 77; }
exit $status
