#!/usr/bin/env bash
# Builds the packages a second time, in another folder, and compares them with package_build's
# byte for byte.
set -uo pipefail
source_dir=$1 work=$2
first=$work/first/dist second=$work/second/dist
rm -rf "$work/second"
"$source_dir/scripts/package" --demo-firmware --build-dir "$work/second" --output "$second" >"$work/second.log" 2>&1 ||
    { tail -40 "$work/second.log"; echo "FAIL: the second build"; exit 1; }

status=0
files=$(cd "$first" && ls)
[ "$files" = "$(cd "$second" && ls)" ] || { echo "FAIL: different files: $(ls "$first") / $(ls "$second")"; exit 1; }
grep -q '\.deb$' <<< "$files" && grep -q 'windows-x64\.zip$' <<< "$files" && grep -qx SHA256SUMS <<< "$files" ||
    { echo "FAIL: missing packages: $files"; exit 1; }
for file in $files; do
    if cmp -s "$first/$file" "$second/$file"; then
        echo "same: $file"
    else
        echo "FAIL: $file differs"; status=1
        case "$file" in
            *.deb) diff <(dpkg-deb -c "$first/$file") <(dpkg-deb -c "$second/$file") | head -20 ;;
            *.zip) diff <(python3 -m zipfile -l "$first/$file") <(python3 -m zipfile -l "$second/$file") | head -20 ;;
        esac
    fi
done
exit "$status"
