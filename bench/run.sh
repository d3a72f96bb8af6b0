#!/usr/bin/env bash
# Every benchmark's ratios in one table: builds the benchmarks (build-bench/, a Release build;
# BENCH_BUILD_TYPE names another), makes a TITEMTABLE of ROWS rows (default 1,000,000), runs the engine's
# phases, the grid extension and the screens, and prints each ratio with its goal. A ratio
# is measured against its baseline in the same process (the engine: medians of REPS paired
# runs, default 5, whose two sides take turns at going first). With RUNS > 1 (default 1) the
# whole set runs that many times: the table shows the run that started on the quietest
# machine (lowest load average) and, beside each ratio, the spread over all runs.
# Not part of the test run (the suite runs each benchmark once at a tiny size instead).
#   bench/run.sh [rows] [reps] [runs]
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
rows="${1:-1000000}"
reps="${2:-5}"
runs="${3:-${RUNS:-1}}"
build="${TEZ_BENCH_BUILD:-$here/build-bench}"
jobs="${JOBS:-4}"
build_type="${BENCH_BUILD_TYPE:-Release}"

work="$(mktemp -d "${TMPDIR:-/tmp}/tezbench-XXXXXX")"
trap 'rm -rf "$work"' EXIT
export XDG_RUNTIME_DIR="${XDG_RUNTIME_DIR:-$work}"
export QT_QPA_PLATFORM="${QT_QPA_PLATFORM:-offscreen}"

# A build that fails shows why.
log="$work/build.log"
targets=(bench_engine bench_commit bench_gridext bench_szornyek bench_cuccok bench_chat)
if ! { cmake -S "$here" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE="$build_type" \
         -DTEZ_BUILD_BENCH=ON -DTEZ_BUILD_TESTS=OFF &&
       cmake --build "$build" -j"$jobs" --target "${targets[@]}"; } >"$log" 2>&1; then
  cat "$log" >&2
  echo "bench/run.sh: the benchmarks did not build (above)" >&2
  exit 1
fi

# Runs a benchmark and keeps its ROW lines, tagged with the run; a benchmark that fails shows
# its output and stops the script.
collect() {
  local run="$1"; shift
  local out="$work/one.txt"
  if ! "$@" >"$out" 2>&1; then
    cat "$out" >&2
    echo "bench/run.sh: failed: $*" >&2
    exit 1
  fi
  grep '^ROW|' "$out" | sed "s/^ROW|/$run|/" >>"$work/rows.txt" || true
}

bin="$build/bench"
db="$work/tgame.db"
echo "building $rows rows of TITEMTABLE..." >&2
"$bin/engine/bench_engine" build "$db" "$rows"
: >"$work/rows.txt"
: >"$work/loads.txt"
for run in $(seq 1 "$runs"); do
  echo "$run $(cut -d' ' -f1 /proc/loadavg)" >>"$work/loads.txt"
  echo "run $run of $runs (load $(cut -d' ' -f1-3 /proc/loadavg))..." >&2
  for phase in sqlite-values sqlite odbc query tag texttag commit commit-many; do
    echo "  engine $phase..." >&2
    collect "$run" "$bin/engine/bench_engine" "$phase" "$db" "$reps"
  done
  # Memory is measured in fresh processes, on a heap nothing else has used.
  for phase in memory-table memory-query grid; do
    echo "  engine $phase..." >&2
    collect "$run" "$bin/engine/bench_engine" "$phase" "$db"
  done
  # A commit's cost against the rows it writes, on a table of its own.
  echo "  commit of many rows..." >&2
  collect "$run" "$bin/commit/bench_commit" "$work/commit.db" "$reps"
  echo "  grid extension..." >&2
  collect "$run" "$bin/controls/bench_gridext" "$rows"
  collect "$run" "$bin/controls/bench_gridext" "$rows" memory
  echo "  screens..." >&2
  collect "$run" "$bin/forms/bench_szornyek"
  collect "$run" "$bin/forms/bench_cuccok"
  collect "$run" "$bin/chat/bench_chat" "$rows"
done

quiet="$(sort -k2 -g "$work/loads.txt" | head -1 | cut -d' ' -f1)"
echo
echo "build: $build_type; rows: $rows; engine: medians of $reps paired runs, CPU ms of the process unless MB is named"
echo "runs: $runs; shown: run $quiet, the quietest (load averages at the start of each run:" \
     "$(cut -d' ' -f2 "$work/loads.txt" | paste -sd' ' -))"
awk -F'|' -v quiet="$quiet" '
  function met(r, g,   p, op, v) {
    if (g == "-") return "";
    split(g, p, " "); op = p[1]; v = p[2] + 0;
    return (op == "<=" ? (r <= v + 1e-9) : (r >= v - 1e-9)) ? "met" : "NOT MET";
  }
  {
    key = $2
    if (!(key in lo)) { order[++n] = key; lo[key] = $5; hi[key] = $5 }
    if ($5 < lo[key]) lo[key] = $5
    if ($5 > hi[key]) hi[key] = $5
    if ($1 == quiet) { m[key] = $3; b[key] = $4; r[key] = $5; g[key] = $6 }
  }
  END {
    printf "%-84s %10s %10s %7s %13s %8s %s\n", "what", "measured", "baseline", "ratio", "spread", "goal", ""
    for (i = 1; i <= n; ++i) {
      k = order[i]
      printf "%-84s %10s %10s %7.2f %6.2f-%-6.2f %8s %s\n", k, m[k], b[k], r[k], lo[k], hi[k], g[k], met(r[k], g[k])
    }
  }
' "$work/rows.txt"
