#!/usr/bin/env bash
# scripts/package makes no release from stand-in images unless told --demo-firmware: neither
# from the default images nor when only one of the two is real. It stops before building.
set -uo pipefail
source_dir=$1 work=$2
rm -rf "$work" && mkdir -p "$work"
cp "$source_dir/update/images/firmware-12.bin" "$work/real-12.bin"
printf 'Z' | dd of="$work/real-12.bin" bs=1 seek=46548 conv=notrunc status=none  # no marker

status=0
refused() {
    local name=$1; shift
    if output=$("$source_dir/scripts/package" --build-dir "$work/$name" --output "$work/$name/dist" "$@" 2>&1); then
        echo "FAIL: $name: packaged: $output"; status=1; return
    fi
    grep -q "stand-ins, not firmware for a real instrument" <<< "$output" || { echo "FAIL: $name: $output"; status=1; }
    [ -z "$(ls "$work/$name/dist")" ] && [ ! -e "$work/$name/linux" ] || { echo "FAIL: $name: built something"; status=1; }
}
refused default
refused one-real -DZRFLASH_FIRMWARE_12="$work/real-12.bin"
[ "$status" -eq 0 ] && echo "ok: stand-in images refused without --demo-firmware"
exit "$status"
