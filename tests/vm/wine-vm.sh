#!/usr/bin/env bash
# Runs the unchanged Windows program inside the test VM on Wine's own hid.dll, setupapi.dll and
# winebus driver, which carry the instrument that vm_uhid_bridge serves through /dev/uhid and
# hidraw; zrdriver.exe reads and clicks the program's controls.
#
#   wine-vm.sh prepare <prefix.tar>                       on this machine: a fresh prefix, packed
#   wine-vm.sh run <prefix.tar> <windows-bin-dir> <bridge> <scenario>...
#                                                         inside tests/vm/vm-run
#
# Scenarios: update12, unplug12 (the instrument leaves mid-upload and comes back), update14.
# The prefix is made natively (wineboot under emulation takes minutes) and unpacked into the VM's
# /tmp (about 70 MB: its copies of Wine's libraries become links); its Documents is a plain folder
# inside it, so
# nothing links back to a home folder, and the packing never follows a link (the prefix's Z:
# drive is the whole root).
set -euo pipefail

source_dir=$(cd "$(dirname "$0")/../.." && pwd)
mode=$1
prefix_tar=$(realpath -m "$2")
shift 2

fail() {
    echo "FAIL $*"
    exit 1
}

export WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml="
export WINEARCH=win64
wine=$(command -v wine64 || command -v wine || echo wine)
wineserver=$(command -v wineserver64 || command -v wineserver || echo /usr/lib/wine/wineserver64)
xvfb_pid=""
bridge_pid=""
program_pids=()

cleanup() {
    local status=$?
    for pid in "${program_pids[@]}"; do kill "$pid" 2>/dev/null || true; done
    if [ -n "$bridge_pid" ]; then kill "$bridge_pid" 2>/dev/null || true; fi
    if [ -d "$WINEPREFIX" ]; then "$wineserver" -k 2>/dev/null || true; fi
    if [ -n "$xvfb_pid" ]; then kill "$xvfb_pid" 2>/dev/null || true; fi
    exit "$status"
}

# The VM is this run's alone: a fixed display number will do. Xvfb writes its compiled keymap
# into /var/lib/xkb, read-only in the VM's shared root: a scratch folder goes over it.
start_display() {
    mount -t tmpfs -o mode=0755 tmpfs /var/lib/xkb || fail "cannot make /var/lib/xkb writable"
    Xvfb :7 -screen 0 1024x768x24 -nolisten tcp >"$work_dir/xvfb.log" 2>&1 &
    xvfb_pid=$!
    for _ in $(seq 100); do
        [ -S /tmp/.X11-unix/X7 ] && break
        sleep 0.2
    done
    [ -S /tmp/.X11-unix/X7 ] || fail "Xvfb did not start: $(cat "$work_dir/xvfb.log")"
    export DISPLAY=:7
}

# Wine's bus driver takes its hidraw devices from udev only with its SDL backend off; the
# services read that when they start, so the wineserver is ended after the change.
prepare_prefix() {
    local documents
    "$wine" wineboot -i >/dev/null 2>&1 || fail "wineboot"
    "$wine" reg add 'HKCU\Software\Wine\X11 Driver' /v Decorated /t REG_SZ /d N /f >/dev/null 2>&1
    "$wine" reg add 'HKLM\System\CurrentControlSet\Services\winebus' /v 'Enable SDL' /t REG_DWORD /d 0 /f \
        >/dev/null 2>&1 || fail "cannot turn winebus's SDL backend off"
    "$wineserver" -w
    grep -q '"Enable SDL"=dword:00000000' "$WINEPREFIX/system.reg" || fail "the SDL switch is not in the registry"
    # The prefix's system folder holds byte-for-byte copies of Wine's own libraries (630 MB, which
    # the VM would unpack under emulation): links to the originals, which the VM shares, do.
    local library_dir file linked=0
    library_dir=$(dirname "$(find /usr/lib -path '*/wine/x86_64-windows/kernel32.dll' -print -quit)")
    [ -f "$library_dir/kernel32.dll" ] || fail "Wine's own 64-bit libraries are not under /usr/lib"
    for file in "$WINEPREFIX"/drive_c/windows/system32/*; do
        [ -f "$file" ] && [ ! -L "$file" ] || continue
        cmp -s "$file" "$library_dir/$(basename "$file")" || continue
        ln -sf "$library_dir/$(basename "$file")" "$file" && linked=$((linked + 1))
    done
    [ "$linked" -gt 100 ] || fail "only $linked of the prefix's libraries are Wine's own"
    for documents in "$WINEPREFIX"/drive_c/users/*/Documents; do
        if [ -L "$documents" ]; then rm "$documents" && mkdir "$documents"; fi
    done
    tar -C "$WINEPREFIX" -cf "$prefix_tar.new" . && mv "$prefix_tar.new" "$prefix_tar" || fail "cannot pack the prefix"
    echo "ok prefix packed into $prefix_tar"
}

driver() { "$wine" "$bin_dir/zrdriver.exe" "$@" | tr -d '\r'; return "${PIPESTATUS[0]}"; }

# One command to the bridge; its reply line on stdout, and failure unless it starts with "ok".
bridge() {
    local control="$work_dir/bridge" reply
    rm -f "$control/reply.txt"
    printf '%s\n' "$*" >"$control/command.tmp" && mv "$control/command.tmp" "$control/command.txt"
    for _ in $(seq 3000); do
        [ -f "$control/reply.txt" ] && break
        kill -0 "$bridge_pid" 2>/dev/null || fail "the bridge has ended"
        sleep 0.01
    done
    [ -f "$control/reply.txt" ] || fail "the bridge did not answer \"$*\""
    reply=$(cat "$control/reply.txt")
    echo "$reply"
    [ "${reply:0:2}" = ok ]
}

start_bridge() {  # model version
    mkdir -p "$work_dir/bridge"
    "$bridge_exe" --control "$work_dir/bridge" --model "$1" --version "$2" --state 1 &
    bridge_pid=$!
    bridge plug >/dev/null || fail "the instrument was not plugged"
}

stop_bridge() {
    bridge quit >/dev/null || true
    wait "$bridge_pid" || true
    bridge_pid=""
}

state_field() { bridge state | sed -n "s/.* $1=\\([^ ]*\\).*/\\1/p"; }

# The log as it stands; an expected line that starts with "~" is a pattern.
expect_log() {
    local actual line i=0
    actual=$(driver lines)
    mapfile -t lines <<<"$actual"
    [ "${#lines[@]}" = $# ] || fail "the log reads: $actual"
    for line in "$@"; do
        if [ "${line:0:1}" = "~" ]; then
            # shellcheck disable=SC2053
            [[ ${lines[$i]} == ${line:1} ]] || fail "log line $i \"${lines[$i]}\", expected the pattern ${line:1}"
        else
            [ "${lines[$i]}" = "$line" ] || fail "log line $i \"${lines[$i]}\", expected \"$line\""
        fi
        i=$((i + 1))
    done
    echo "ok the log: $# lines, ending \"${*: -1}\""
}

expect_exit() {  # pid what
    local waited=0 code=0
    while kill -0 "$1" 2>/dev/null && [ "$waited" -lt 300 ]; do
        sleep 0.1
        waited=$((waited + 1))
    done
    kill -0 "$1" 2>/dev/null && fail "$2 has not ended"
    wait "$1" || code=$?
    [ "$code" = 0 ] || fail "$2 exited with $code"
}

# The program started on the bridge's instrument, after its poll has identified it.
start_on_instrument() {  # folder model version
    mkdir -p "$WINEPREFIX/drive_c/zr/$1"
    cp "$bin_dir/zrflash.exe" "$WINEPREFIX/drive_c/zr/$1/zrflash.exe"
    start_bridge "$2" "$3"
    WINEDEBUG=err+all "$wine" "C:\\zr\\$1\\zrflash.exe" >"$work_dir/program.log" 2>&1 &
    program=$!
    program_pids+=("$program")
    driver wait-window 1 180000 ||
        fail "the program's window did not come; it wrote: $(grep -v '^$' "$work_dir/program.log" | head -n 20)"
    driver wait-line "connected$2" 180000 >/dev/null ||
        fail "no connect line for model $2 (the bridge: $(bridge state); $(ls /dev/hidraw* 2>&1 | tr '\n' ' '))"
    echo "ok Wine's stack carries the model-$2 instrument: the connect line"
    driver wait-text Label1 "current-version:$3" 10000 >/dev/null || fail "no version $3 in Label1"
    driver wait-enabled B1 1 5000 >/dev/null
    echo "ok the poll reads version $3"
}

close_program() {
    driver close
    expect_exit "$program" "the program after close"
    stop_bridge
}

backup_folder() {  # model
    local documents
    documents=$(driver documents-folder)
    case "$documents" in
        [Cc]:\\*) documents="$WINEPREFIX/drive_c/$(echo "${documents:3}" | tr '\\' '/')" ;;
        *) fail "Documents is not on drive C: $documents" ;;
    esac
    if [ "$1" = 12 ]; then echo "$documents/zr12_01"; else echo "$documents/zr14"; fi
}

scenario_update() {  # model old new
    local model=$1 old=$2 new=$3 started=$SECONDS folder file
    start_on_instrument "update$model" "$model" "$old"
    folder=$(backup_folder "$model")
    rm -rf "$folder"
    bridge dump "$work_dir/before$model" >/dev/null
    driver click B1
    driver watch-upload 400000 >"$work_dir/watch.log" || { cat "$work_dir/watch.log"; fail "the upload"; }
    tail -n 1 "$work_dir/watch.log"
    local folder_line="папку \"Мои документы/zr12_01\""
    [ "$model" = 14 ] && folder_line="папку \"Мои документы/zr14\""
    expect_log "Пинцет ЖР-$model подключен" "Настройки прибора сохранены в" "$folder_line" \
        "~файл *${old}_[0-9][0-9][0-9][0-9]_[0-9][0-9][0-9][0-9][0-9][0-9]*.hex" "Процесс завершен успешно !!"
    file=$(ls "$folder"/*"$old"_*.hex 2>/dev/null | head -n 1)
    [ -n "$file" ] || fail "no backup in $folder"
    python3 "$source_dir/tests/e2e/update-files.py" check-backup "$work_dir/before$model/memory.bin" "$file"
    driver wait-text Label1 "current-version:$new" 10000 >/dev/null || fail "Label1 does not show $new"
    echo "ok the next poll shows $new"
    bridge dump "$work_dir/after$model" >/dev/null
    python3 "$source_dir/tests/e2e/update-files.py" check-flash "$source_dir/update/images/firmware-$model.bin" \
        "$work_dir/after$model/flash.bin"
    [ "$(state_field pages)" = 224 ] || fail "the instrument took $(state_field pages) pages"
    close_program
    echo "ok model $model updated on Wine's HID stack in $((SECONDS - started)) s"
}

scenario_unplug() {
    local started=$SECONDS box=0 progress
    start_on_instrument unplug 12 C1.28
    driver click B1
    driver wait-progress 40 300000 >/dev/null || fail "the upload did not reach page 40"
    bridge unplug >/dev/null
    driver wait-line disconnected12 30000 >/dev/null || fail "no disconnect line"
    # A transfer caught by the unplug fails and its box comes; between two transfers none does.
    driver wait-messagebox "" chunk-rejected 3000 >"$work_dir/box.log" || box=$?
    case $box in
        0) echo "ok the unplug caught a chunk: its box, OK pressed" ;;
        3) echo "ok unplugged between two chunks: no box" ;;
        *) cat "$work_dir/box.log"; fail "the box after the unplug" ;;
    esac
    driver wait-text Label1 prompt 10000 >/dev/null || fail "no prompt after the unplug"
    progress=$(driver progress)
    [ "${progress%% *}" = 0 ] || fail "progress $progress after the disconnection"
    echo "ok disconnected: the prompt, progress back to 0"
    bridge plug >/dev/null
    driver wait-text Label1 reload-version:C1.28 30000 >/dev/null || fail "no reload prompt after the re-plug"
    driver wait-enabled B1 1 5000 >/dev/null
    echo "ok plugged in again: Перезагрузите прошивку C1.28"
    [ "$(state_field state)" = 0x88 ] || fail "the update mark is $(state_field state)"
    close_program
    echo "ok the unplug mid-upload in $((SECONDS - started)) s"
}

if [ "$mode" = prepare ]; then
    mkdir -p "$(dirname "$prefix_tar")"
    # A prefix is made once per Wine version: wineboot takes its time.
    wine_version=$("$wine" --version 2>/dev/null) || fail "Wine is missing (Debian: wine, wine64; scripts/install-deps installs them)"
    if [ -f "$prefix_tar" ] && [ "$(cat "$prefix_tar.version" 2>/dev/null)" = "$wine_version" ]; then
        echo "ok the prefix of $wine_version is ready: $prefix_tar"
        exit 0
    fi
    export WINEPREFIX="$prefix_tar.prefix"
    rm -rf "$WINEPREFIX"
    trap '"$wineserver" -k 2>/dev/null || true; rm -rf "$WINEPREFIX"' EXIT
    prepare_prefix
    printf '%s\n' "$wine_version" >"$prefix_tar.version"
    exit 0
fi
[ "$mode" = run ] || fail "unknown mode $mode"
[ -d "$1" ] || fail "no Windows build in $1 (cmake --preset windows && cmake --build --preset windows)"
bin_dir=$(cd "$1" && pwd)
bridge_exe=$2
shift 2
for needed in "$prefix_tar" "$bin_dir/zrflash.exe" "$bin_dir/zrdriver.exe" "$bridge_exe"; do
    [ -f "$needed" ] || fail "missing $needed (build the Windows program and the bridge, prepare the prefix)"
done
[ -e /dev/uhid ] || fail "no /dev/uhid: run this inside tests/vm/vm-run"
work_dir=${TMPDIR:-/tmp}/wine-vm
rm -rf "$work_dir" && mkdir -p "$work_dir/prefix"
export WINEPREFIX="$work_dir/prefix"
trap cleanup EXIT INT TERM
tar -C "$WINEPREFIX" -xf "$prefix_tar" || fail "cannot unpack the prefix"
start_display
# Wine's services (its device drivers among them) run while any program of the prefix does: one
# that waits the whole run keeps them up from one scenario to the next, and has them up before
# the first program starts (under emulation they take longer to come than the driver waits).
"$wine" "$bin_dir/zrdriver.exe" hold 3600000 >/dev/null 2>&1 &
program_pids+=($!)
driver hold 1
for scenario in "$@"; do
    case "$scenario" in
        update12) scenario_update 12 C1.28 C1.31 ;;
        update14) scenario_update 14 D1.13 D1.14 ;;
        unplug12) scenario_unplug ;;
        *) fail "unknown scenario $scenario" ;;
    esac
done
