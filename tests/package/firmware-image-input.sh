#!/usr/bin/env bash
# Configure's view of a firmware image (cmake/FirmwareImageFacts.cmake): the generated images are
# stand-ins with the SHA-256 sha256sum gives; the same image without the marker is not; a file of
# the wrong size is refused with a message that says why.
set -uo pipefail
source_dir=$1 work=$2
# CMake wraps its messages: one line, single spaces.
facts() { cmake -DIMAGE="$1" -P "$source_dir/cmake/FirmwareImageFacts.cmake" 2>&1 | tr -s " \n" "  " | sed "s/ *$//"; }
fail() { echo "FAIL: $*"; exit 1; }
rm -rf "$work" && mkdir -p "$work"

for model in 12 14; do
    image=$source_dir/update/images/firmware-$model.bin
    expected="$(sha256sum < "$image" | cut -d' ' -f1) stand-in"
    [ "$(facts "$image")" = "$expected" ] || fail "model $model: '$(facts "$image")', expected '$expected'"

    # One byte of the marker changed: no longer recognised as a stand-in.
    cp "$image" "$work/real.bin"
    printf 'Z' | dd of="$work/real.bin" bs=1 seek=46548 conv=notrunc status=none
    expected="$(sha256sum < "$work/real.bin" | cut -d' ' -f1) real"
    [ "$(facts "$work/real.bin")" = "$expected" ] || fail "model $model unmarked: '$(facts "$work/real.bin")'"
done

head -c 65535 "$source_dir/update/images/firmware-12.bin" > "$work/short.bin"
cat "$source_dir/update/images/firmware-12.bin" - <<< "x" > "$work/long.bin"
for file in short long; do
    if output=$(facts "$work/$file.bin"); then fail "$file.bin accepted: $output"; fi
    grep -q "has $(stat -c %s "$work/$file.bin") bytes; a firmware image has exactly 65536" <<< "$output" ||
        fail "$file.bin: unclear refusal: $output"
done
if output=$(facts "$work/missing.bin"); then fail "a missing file accepted"; fi
grep -q "no such file" <<< "$output" || fail "missing file: $output"
echo "ok: stand-ins recognised with their SHA-256, an unmarked image is not one, wrong sizes refused"
