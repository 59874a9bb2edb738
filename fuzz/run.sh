#!/usr/bin/env bash
# Runs every fuzz target for FUZZ_SECONDS seconds each (30 by default) with FUZZ_JOBS parallel
# workers each (1 by default), starting from the seed corpus in fuzz/corpus/ and growing a
# working corpus in BUILD/corpus/. An input that breaks a target is kept in BUILD/findings/ and
# ends the run with a failure. Prints, for each target, its executions and executions a second.
#   fuzz/run.sh BUILD [TARGET...]     TARGET: host_bytes host_bytes_shadow40 host_bytes_mda
#                                             host_bytes_damaged host_bytes_unread setup_file
#                                             both_ways key_bytes telnet_com_port (default: all
#                                             but mda)
set -euo pipefail
build=${1:?usage: fuzz/run.sh BUILD [TARGET...]}
shift
# Absolute from here on: the workers run inside their log directory.
build="$(realpath -m "$build")"
seconds=${FUZZ_SECONDS:-30}
jobs=${FUZZ_JOBS:-1}
root="$(cd "$(dirname "$0")/.." && pwd)"
targets=("$@")
[ ${#targets[@]} -gt 0 ] || targets=(host_bytes host_bytes_shadow40 host_bytes_damaged
    host_bytes_unread setup_file both_ways key_bytes telnet_com_port)

for target in "${targets[@]}"; do
    binary=$target
    screen=vga80
    host=reads
    case $target in
        host_bytes) ;;
        host_bytes_shadow40) binary=host_bytes; screen=shadow40 ;;
        host_bytes_mda) binary=host_bytes; screen=mda ;;
        host_bytes_damaged) binary=host_bytes; screen=damaged ;;
        host_bytes_unread) binary=host_bytes; host=unread ;;
        setup_file | both_ways | key_bytes | telnet_com_port) ;;
        *) echo "fuzz/run.sh: unknown target $target" >&2; exit 2 ;;
    esac
    case $binary in
        host_bytes) max_len=4096 ;;
        setup_file) max_len=64 ;;
        both_ways) max_len=2048 ;;
        key_bytes) max_len=512 ;;
        telnet_com_port) max_len=4096 ;;
    esac
    corpus="$build/corpus/$target"
    findings="$build/findings/$target"
    logs="$build/logs/$target"
    mkdir -p "$corpus" "$findings" "$logs"
    options=(-max_total_time="$seconds" -max_len="$max_len" -timeout=60
             -artifact_prefix="$findings/" -print_final_stats=1)
    # Both ways takes the host bytes' seeds and dictionary.
    seeds=$binary
    [ "$binary" = both_ways ] && seeds=host_bytes
    [ -f "$root/fuzz/$seeds.dict" ] && options+=(-dict="$root/fuzz/$seeds.dict")
    # Each setup file input powers a machine on, which gives back what the last run held (its
    # heap, console text and queues): an input's allocations never balance within the input, and
    # the leak check would then scan the whole process after every one.
    # Both ways powers two machines on for each input.
    [ "$binary" = setup_file ] || [ "$binary" = both_ways ] && options+=(-detect_leaks=0)
    echo "fuzzing $target for ${seconds}s with $jobs worker(s)"
    status=0
    if [ "$jobs" -gt 1 ]; then
        (cd "$logs" && MORDAK_FUZZ_SCREEN=$screen MORDAK_FUZZ_HOST=$host \
            "$build/${binary}_fuzzer" "${options[@]}" -jobs="$jobs" -workers="$jobs" "$corpus" \
            "$root/fuzz/corpus/$seeds" >/dev/null 2>&1) || status=$?
        cat "$logs"/fuzz-*.log > "$logs/all.log"
    else
        MORDAK_FUZZ_SCREEN=$screen MORDAK_FUZZ_HOST=$host "$build/${binary}_fuzzer" \
            "${options[@]}" "$corpus" "$root/fuzz/corpus/$seeds" > "$logs/all.log" 2>&1 ||
            status=$?
    fi
    executions=$(awk '/stat::number_of_executed_units/ {n += $2} END {print n + 0}' "$logs/all.log")
    rate=$(awk '/stat::average_exec_per_sec/ {n += $2} END {print n + 0}' "$logs/all.log")
    echo "$target: $executions executions, $rate a second"
    if [ "$status" -ne 0 ]; then
        grep -E "fuzzer:|ERROR|SUMMARY|Test unit written" "$logs/all.log" | head -20 >&2 || true
        echo "$target: FAILED, the input is in $findings" >&2
        exit 1
    fi
done
