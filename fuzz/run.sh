#!/usr/bin/env bash
# Builds the fuzz preset, writes the seed corpora and runs the three fuzz
# targets side by side for SECONDS each (default 60). Fails when any target
# reports a finding (crash, leak, timeout, more than 256 MB of memory in
# all or in one allocation); the input that
# caused it is left in build/fuzz/findings/TARGET/.
#   fuzz/run.sh [SECONDS]
set -euo pipefail
cd "$(dirname "$0")/.."
seconds="${1:-60}"

cmake --preset fuzz >/dev/null
cmake --build --preset fuzz

work=build/fuzz/run
rm -rf "$work/seeds"
build/fuzz/fuzz/fuzz_seeds "$work/seeds"

# The memory limit is for what the library and the host hold: freed blocks
# that AddressSanitizer keeps to catch uses after free count only up to
# 16 MB (its default of 256 MB would fill the limit by itself).
export ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}quarantine_size_mb=16"

declare -A seeds=([read]=files [modify]=files [write]=programs)
pids=()
for name in read modify write; do
    mkdir -p "$work/corpus/$name" "$work/findings/$name"
    build/fuzz/fuzz/fuzz_$name -max_total_time="$seconds" -timeout=10 -rss_limit_mb=256 \
        -malloc_limit_mb=256 -max_len=65536 -print_final_stats=1 -artifact_prefix="$work/findings/$name/" \
        "$work/corpus/$name" "$work/seeds/${seeds[$name]}" >"$work/$name.log" 2>&1 &
    pids+=($!)
done

status=0
for i in 0 1 2; do
    name=(read modify write)
    if ! wait "${pids[$i]}"; then
        echo "fuzz_${name[$i]}: FINDING, see $work/${name[$i]}.log" >&2
        status=1
    fi
done
for name in read modify write; do
    echo "== fuzz_$name"
    grep -E '^#[0-9]+.*DONE|stat::number_of_executed_units|stat::peak_rss_mb|^(SUMMARY|==[0-9]+==ERROR)' \
        "$work/$name.log" || true
    echo "corpus: $(ls "$work/corpus/$name" | wc -l) inputs, $(du -sh "$work/corpus/$name" | cut -f1)"
done
exit $status
