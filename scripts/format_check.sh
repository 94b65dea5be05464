#!/usr/bin/env bash
# Fails when a tracked .cpp/.h file (or each file named) differs from clang-format's output under the
# root .clang-format, and names every such file with the lines that would change.
# Usage: scripts/format_check.sh [FILE ...]
set -euo pipefail
cd "$(dirname "$0")/.."
format=${CLANG_FORMAT:-clang-format}
if ! command -v "$format" >/dev/null 2>&1; then
    echo "format_check: $format not found (set CLANG_FORMAT to the program)" >&2
    exit 2
fi
if [ "$#" -gt 0 ]; then
    files=("$@")
else
    mapfile -t files < <(git ls-files '*.cpp' '*.h')
fi
failed=0
for file in "${files[@]}"; do
    if ! "$format" --style=file "$file" | diff -u --label "$file" --label "$file (formatted)" "$file" - >/tmp/format_check.$$ ; then
        cat /tmp/format_check.$$
        failed=$((failed + 1))
    fi
done
rm -f /tmp/format_check.$$
if [ "$failed" -gt 0 ]; then
    echo "format_check: $failed of ${#files[@]} files differ from clang-format's layout" >&2
    exit 1
fi
echo "format_check: ${#files[@]} files follow clang-format's layout"
