# The command-line program under Wine, on the test-double HID.dll and SetupApi.dll: sourced by
# wine-harness.sh, whose helpers it uses.

# zrflash-cli.exe with the test doubles; its standard error goes to $work_dir/cli.err.
run_cli() {
    WINEDLLOVERRIDES="hid,setupapi=n;mscoree,mshtml=" "$wine" "$bin_dir/zrflash-cli.exe" "$@" \
        2>"$work_dir/cli.err" | tr -d '\r'
    return "${PIPESTATUS[0]}"
}

# Checks JSON lines with a Python expression over `lines` (every line parsed); fails with the
# lines otherwise.
expect_json() {  # file what expression
    python3 - "$1" "$3" <<'PYTHON' || fail "$2: $(cat "$1") $(cat "$work_dir/cli.err")"
import json, sys
lines = [json.loads(line) for line in open(sys.argv[1], encoding="utf-8") if line.strip()]
sys.exit(0 if eval(sys.argv[2]) else 1)
PYTHON
    echo "ok $2"
}

# list, then a whole update with --yes --json (recorded), on one simulated model-12 instrument.
scenario_cli() {
    prepare_sim cli
    sim_startup plug-keyboard "plug-instrument model=12 version=C1.28 state=1"
    local out="$work_dir/cli.out" recording="$work_dir/cli.record.jsonl" code=0
    rm -f "$recording"

    run_cli --json list >"$out" || fail "zrflash-cli list exited with $?: $(cat "$work_dir/cli.err")"
    expect_json "$out" "list: one model 12 with C1.28, valid" \
        'len(lines) == 1 and [(i["model"], i["firmware_version"], i["firmware_state"]) for i in lines[0]["instruments"]] == [(12, "C1.28", "valid")]'

    run_cli --json --record "$(windows_path "$recording")" update --yes >"$out" || code=$?
    [ "$code" = 0 ] || fail "zrflash-cli update exited with $code: $(tail -5 "$out") $(cat "$work_dir/cli.err")"
    expect_json "$out" "update: every line JSON, the log ends in success, C1.28 -> C1.31" \
        'lines[-1]["result"] == "succeeded" and lines[-1]["firmware_version_after"] == "C1.31" and [l["line"] for l in lines if l.get("event") == "log"][-1] == "Процесс завершен успешно !!" and {l["phase"] for l in lines if l.get("event") == "progress"} == {"backup", "upload"}'
    expect_json "$recording" "the recording holds the whole conversation" \
        'lines[0] == {"zrflash_recording": 1} and len(lines) > 10000 and all(len(l["report"]) == 38 for l in lines[1:])'
    local backup
    backup=$(python3 -c 'import json,sys; print(json.loads(open(sys.argv[1]).read().splitlines()[-1])["backup_file"])' "$out")
    echo "ok backup $backup"

    # No instrument: exit code 3.
    prepare_sim cli-none
    sim_startup plug-keyboard
    code=0
    run_cli list >/dev/null || code=$?
    [ "$code" = 3 ] || fail "zrflash-cli list without an instrument exited with $code, expected 3"
    echo "ok no instrument: exit code 3"
}
