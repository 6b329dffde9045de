#!/usr/bin/env bash
# Runs every libFuzzer target of a -DZELMOR_FUZZ=ON build, one after another, for
# FUZZ_SECONDS seconds each, and prints executions and findings per target.
#   FUZZ_BUILD    build folder (build-fuzz)      FUZZ_SECONDS  seconds per target (60)
#   FUZZ_TARGETS  names to run (all)             FUZZ_WORK     growing corpora and findings (FUZZ_BUILD/fuzz-work)
#   FUZZ_RUNS     also stop a target after this many executions (no limit)
# Each target starts from its seed corpus, its kept findings and what earlier runs added;
# fuzz/options/<name>.options adds flags. A crash, a failed check, a leak, a timeout
# (-timeout=10) or an out-of-memory (-rss_limit_mb=2048) ends the target's run and counts
# as a finding; its input is left in FUZZ_WORK/<name>/ to be fixed and kept as a case
# under tests/reliability/findings/<name>/. Exits non-zero when anything was found.
set -uo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${FUZZ_BUILD:-$root/build-fuzz}
seconds=${FUZZ_SECONDS:-60}
work=${FUZZ_WORK:-$build/fuzz-work}
wanted=${FUZZ_TARGETS:-}

rows=()
total_findings=0
for binary in "$build"/fuzz/*_fuzz; do
  [ -x "$binary" ] || continue
  name=$(basename "$binary" _fuzz)
  short=${name%%_*}
  if [ -n "$wanted" ] && ! [[ " $wanted " == *" $name "* ]]; then continue; fi
  seeds=()
  for dir in "$root/fuzz/corpus/$name" "$root/fuzz/corpus/$short" "$root/tests/reliability/findings/$name"; do
    [ -d "$dir" ] && seeds+=("$dir")
  done
  dict=()
  for file in "$root/fuzz/dictionaries/$name.dict" "$root/fuzz/dictionaries/$short.dict"; do
    if [ -f "$file" ]; then dict=("-dict=$file"); break; fi
  done
  extra=()
  [ -n "${FUZZ_RUNS:-}" ] && extra+=("-runs=$FUZZ_RUNS")
  if [ -f "$root/fuzz/options/$name.options" ]; then
    read -r -a options < "$root/fuzz/options/$name.options"
    extra+=("${options[@]}")
  fi
  mkdir -p "$work/$name/corpus" "$work/$name/findings"
  log="$work/$name/last-run.log"
  echo "== $name: ${seconds}s" >&2
  started=$(date +%s)
  "$binary" -max_total_time="$seconds" -rss_limit_mb=2048 -timeout=10 -print_final_stats=1 \
    -artifact_prefix="$work/$name/findings/" "${dict[@]}" "${extra[@]}" \
    "$work/$name/corpus" "${seeds[@]}" > "$log" 2>&1
  status=$?
  elapsed=$(( $(date +%s) - started ))
  executions=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -1)
  if [ -z "$executions" ]; then
    executions=$(grep -o '^#[0-9]*' "$log" | tail -1 | tr -d '#')
  fi
  findings=$(find "$work/$name/findings" -newermt "@$started" -type f | wc -l)
  if [ "$status" -ne 0 ] && [ "$findings" -eq 0 ]; then findings=1; fi
  total_findings=$(( total_findings + findings ))
  rows+=("$(printf '%-16s %14s %8s %9s' "$name" "${executions:-0}" "$elapsed" "$findings")")
  if [ "$findings" -ne 0 ]; then
    grep -m1 -E 'ERROR|fuzz check failed|SUMMARY' "$log" >&2
    echo "   inputs in $work/$name/findings, log $log" >&2
  fi
done

printf '%-16s %14s %8s %9s\n' target executions seconds findings
for row in "${rows[@]}"; do echo "$row"; done
[ "$total_findings" -eq 0 ]
