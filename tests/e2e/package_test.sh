#!/usr/bin/env bash
# The package for Windows administrators holds the program, the example
# table and settings file, whose entries and startup commands are commented
# out, and the text that explains them, and nothing else.
#   package_test.sh BUILD_DIR VERSION
set -euo pipefail
build=$1
name=VeskNT-$2-win32
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

(cd "$build" && cpack -G ZIP -B "$scratch" >/dev/null)
zip=$scratch/$name.zip
test -f "$zip" || { echo "no $zip"; exit 1; }
listing=$(cd "$scratch" && cmake -E tar tf "$zip" | sort)
expected=$(printf "$name/%s\n" README-Windows.txt VeskNT.exe VeskNT.ini VeskNT.tab)
if [ "$listing" != "$expected" ]; then
    echo "package holds:"; echo "$listing"
    exit 1
fi
(cd "$scratch" && cmake -E tar xf "$zip")
cmp "$scratch/$name/VeskNT.exe" "$build/VeskNT.exe"
head -1 "$scratch/$name/README-Windows.txt" | grep -qx "VeskNT $2 - Vesk Schedule Service"$'\r' ||
    { echo "README-Windows.txt does not name the version $2"; exit 1; }
# Texts as Windows editors show them, and a table and settings that start
# nothing until an administrator says what.
for text in README-Windows.txt VeskNT.tab VeskNT.ini; do
    ! grep -qv $'\r$' "$scratch/$name/$text" || { echo "$text has a line without CR LF"; exit 1; }
done
! tr -d '\r' <"$scratch/$name/VeskNT.tab" | grep -qvE '^([#;].*)?$' || { echo "VeskNT.tab holds an entry"; exit 1; }
! tr -d '\r' <"$scratch/$name/VeskNT.ini" | grep -qE '^Run[0-9]+=' || { echo "VeskNT.ini starts a command"; exit 1; }
# The header names Windows 7 (6.1), the oldest system whose calls it imports.
header=$(i686-w64-mingw32-objdump -p "$build/VeskNT.exe")
for field in MajorOSystemVersion MajorSubsystemVersion; do
    grep -qE "^$field[[:space:]]+6$" <<<"$header" || { echo "the header's $field is not 6"; exit 1; }
done
for field in MinorOSystemVersion MinorSubsystemVersion; do
    grep -qE "^$field[[:space:]]+1$" <<<"$header" || { echo "the header's $field is not 1"; exit 1; }
done
echo "package ok: $(basename "$zip")"
