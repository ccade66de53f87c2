#!/usr/bin/env bash
# Builds the packages a second time from a copy of the tree in another folder (the files git
# tracks or would track, as they are now), and compares them with package_build's byte for byte:
# neither the build's time nor its paths may show in a package.
set -uo pipefail
source_dir=$1 work=$2
first=$work/first/dist second=$work/second/dist copy=$work/second/source
rm -rf "$work/second" && mkdir -p "$copy"
git -C "$source_dir" ls-files -co --exclude-standard |
    tar -C "$source_dir" --ignore-failed-read -T - -cf - | tar -C "$copy" -xf - ||
    { echo "FAIL: copying the tree"; exit 1; }
# The copy has no history of its own: the time stamps come from the tree's last commit.
SOURCE_DATE_EPOCH=$(git -C "$source_dir" log -1 --format=%ct) \
    "$copy/scripts/package" --demo-firmware --build-dir "$work/second" --output "$second" >"$work/second.log" 2>&1 ||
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
