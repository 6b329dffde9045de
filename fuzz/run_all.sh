#!/usr/bin/env bash
# Runs every libFuzzer target of a -DZELMOR_FUZZ=ON build, one after another, for
# FUZZ_SECONDS seconds each, and prints a table: executions, executions per second,
# coverage (libFuzzer's edge count, "cov:") of the seeds alone, at the run's start (seeds,
# kept findings and what earlier runs added) and at its end, and findings.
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

# Stack traces of a finding name files and lines only with the symbolizer of the compiler.
symbolizer=$(command -v llvm-symbolizer-16 || command -v llvm-symbolizer || true)
if [ -n "$symbolizer" ]; then
  export ASAN_SYMBOLIZER_PATH=$symbolizer
  export UBSAN_OPTIONS="${UBSAN_OPTIONS:+$UBSAN_OPTIONS:}print_stacktrace=1:external_symbolizer_path=$symbolizer"
else
  echo "run_all: no llvm-symbolizer; stack traces will lack files and lines (scripts/bootstrap --fuzz)" >&2
fi

# Caches that libraries keep for the life of the process (fontconfig's) are no leaks of ours.
export LSAN_OPTIONS="${LSAN_OPTIONS:+$LSAN_OPTIONS:}suppressions=$root/tests/lsan.supp"

# The edge count of libFuzzer's last line starting with `$2` (INITED, DONE) in log `$1`.
coverage() { grep -E "^#[0-9]+[[:space:]]+$2 " "$1" | tail -1 | sed -n 's/.* cov: \([0-9]*\).*/\1/p'; }

rows=()
total_findings=0
for binary in "$build"/fuzz/*_fuzz; do
  [ -x "$binary" ] || continue
  name=$(basename "$binary" _fuzz)
  short=${name%%_*}
  if [ -n "$wanted" ] && ! [[ " $wanted " == *" $name "* ]]; then continue; fi
  # The seeds as the replay tests take them: fuzz/corpus/<name>, or else the folder of the
  # name's first word (never both, so that no folder is read twice), and the kept findings.
  corpus=$root/fuzz/corpus/$name
  [ -d "$corpus" ] || corpus=$root/fuzz/corpus/$short
  seeds=()
  for dir in "$corpus" "$root/tests/reliability/findings/$name"; do
    [ -d "$dir" ] && seeds+=("$dir")
  done
  dict=()
  for file in "$root/fuzz/dictionaries/$name.dict" "$root/fuzz/dictionaries/$short.dict"; do
    if [ -f "$file" ]; then dict=("-dict=$file"); break; fi
  done
  options=()
  if [ -f "$root/fuzz/options/$name.options" ]; then
    read -r -a options < "$root/fuzz/options/$name.options"
  fi
  extra=()
  [ -n "${FUZZ_RUNS:-}" ] && extra+=("-runs=$FUZZ_RUNS")
  mkdir -p "$work/$name/corpus" "$work/$name/findings"
  log="$work/$name/last-run.log"
  echo "== $name: ${seconds}s" >&2
  started=$(date +%s)
  # The seeds alone, read once without mutating: the coverage the run has to grow.
  "$binary" -runs=0 -rss_limit_mb=2048 -timeout=10 -artifact_prefix="$work/$name/findings/" "${options[@]}" \
    "${seeds[@]}" > "$work/$name/seeds.log" 2>&1
  seeded=$(coverage "$work/$name/seeds.log" INITED)
  "$binary" -max_total_time="$seconds" -rss_limit_mb=2048 -timeout=10 -print_final_stats=1 \
    -artifact_prefix="$work/$name/findings/" "${dict[@]}" "${options[@]}" "${extra[@]}" \
    "$work/$name/corpus" "${seeds[@]}" > "$log" 2>&1
  status=$?
  elapsed=$(( $(date +%s) - started ))
  executions=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -1)
  if [ -z "$executions" ]; then
    executions=$(grep -o '^#[0-9]*' "$log" | tail -1 | tr -d '#')
  fi
  per_second=$(sed -n 's/^stat::average_exec_per_sec: *//p' "$log" | tail -1)
  first=$(coverage "$log" INITED)
  last=$(coverage "$log" DONE)
  [ -z "$last" ] && last=$(grep -o ' cov: [0-9]*' "$log" | tail -1 | tr -dc 0-9)
  findings=$(find "$work/$name/findings" -newermt "@$started" -type f | wc -l)
  if [ "$status" -ne 0 ] && [ "$findings" -eq 0 ]; then findings=1; fi
  total_findings=$(( total_findings + findings ))
  rows+=("$(printf '%-16s %12s %8s %7s %7s %7s %7s %8s' "$name" "${executions:-0}" "${per_second:-0}" \
    "${seeded:--}" "${first:--}" "${last:--}" "$elapsed" "$findings")")
  if [ "$findings" -ne 0 ]; then
    grep -m1 -E 'ERROR|fuzz check failed|SUMMARY' "$log" >&2
    # The first frames inside the project's sources, with their files and lines.
    grep -E '^ +#[0-9]+ .* in .*/(src|fuzz)/' "$log" | head -5 >&2
    echo "   inputs in $work/$name/findings, log $log" >&2
  fi
done

printf '%-16s %12s %8s %7s %7s %7s %7s %8s\n' target executions exec/s "cov:" "" "" seconds findings
printf '%-16s %12s %8s %7s %7s %7s %7s %8s\n' "" "" "" seeds start end "" ""
for row in "${rows[@]}"; do echo "$row"; done
[ "$total_findings" -eq 0 ]
