#!/usr/bin/env bash
# Runs each reader fuzzer for the given number of seconds from the test fixtures as seed corpus;
# fails on the first finding. Usage: tests/fuzz/run.sh SECONDS BUILD_DIR
set -euo pipefail
seconds=$1
dir=$2
seeds=tests/geometry/extrusions/fixtures
for target in "$dir"/fuzz_*; do
  name=$(basename "$target")
  corpus="$dir/corpus/$name"
  mkdir -p "$corpus"
  log="$dir/$name.log"
  if ! "$target" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -print_final_stats=1 \
      -dict=tests/fuzz/obj.dict -artifact_prefix="$dir/$name-" "$corpus" "$seeds" >"$log" 2>&1; then
    tail -n 40 "$log"
    echo "$name: finding, see $log" >&2
    exit 1
  fi
  cov=$(grep -o 'cov: [0-9]*' "$log" | tail -n 1)
  rate=$(grep -o 'average_exec_per_sec: *[0-9]*' "$log" | grep -o '[0-9]*$')
  echo "$name: ${seconds}s, $rate exec/s, $cov edges, corpus $(ls "$corpus" | wc -l) inputs"
done
