#!/usr/bin/env bash
# The package for Windows administrators holds the program, the example
# table and settings file and the text that explains them, and nothing else.
#   package_test.sh BUILD_DIR
set -euo pipefail
build=$1
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

(cd "$build" && cpack -G ZIP -B "$scratch" >/dev/null)
zip=$scratch/VeskNT-1.02-win32.zip
test -f "$zip" || { echo "no $zip"; exit 1; }
listing=$(cd "$scratch" && cmake -E tar tf "$zip" | sort)
expected=$(printf '%s\n' VeskNT-1.02-win32/README-Windows.txt VeskNT-1.02-win32/VeskNT.exe \
    VeskNT-1.02-win32/VeskNT.ini VeskNT-1.02-win32/VeskNT.tab)
if [ "$listing" != "$expected" ]; then
    echo "package holds:"; echo "$listing"
    exit 1
fi
(cd "$scratch" && cmake -E tar xf "$zip")
cmp "$scratch/VeskNT-1.02-win32/VeskNT.exe" "$build/VeskNT.exe"
echo "package ok: $(basename "$zip")"
