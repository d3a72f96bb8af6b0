#!/usr/bin/env bash
# The data engine's benchmarks in one command: builds them (build-bench/, the project's own
# build type), makes a TITEMTABLE of ROWS rows (default 1,000,000) and prints the ratio table.
# Every ratio is measured against its baseline in the same process: medians of REPS paired
# runs (default 5) whose two sides take turns at going first. Not part of the test run.
#   bench/run.sh [rows] [reps]
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
rows="${1:-1000000}"
reps="${2:-5}"
build="${TEZ_BENCH_BUILD:-$here/build-bench}"

cmake -S "$here" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTEZ_BUILD_BENCH=ON \
  -DTEZ_BUILD_TESTS=OFF >/dev/null
cmake --build "$build" -j4 --target bench_engine bench_commit >/dev/null

work="$(mktemp -d "${TMPDIR:-/tmp}/tezbench-XXXXXX")"
trap 'rm -rf "$work"' EXIT
export XDG_RUNTIME_DIR="${XDG_RUNTIME_DIR:-$work}"
bin="$build/bench/engine/bench_engine"
db="$work/tgame.db"
echo "building $rows rows of TITEMTABLE..." >&2
"$bin" build "$db" "$rows"

out="$work/rows.txt"
for phase in sqlite odbc query tag commit; do
  echo "phase $phase..." >&2
  "$bin" "$phase" "$db" "$reps" | grep '^ROW|' >>"$out"
done
# Memory is measured in fresh processes, on a heap nothing else has used.
for phase in memory-table memory-query grid; do
  echo "phase $phase..." >&2
  QT_QPA_PLATFORM="${QT_QPA_PLATFORM:-offscreen}" "$bin" "$phase" "$db" | grep '^ROW|' >>"$out"
done

# A commit's cost against the rows it writes, on a table of its own.
echo "phase commit-many..." >&2
"$build/bench/commit/bench_commit" "$work/commit.db" "$reps" | grep '^ROW|' >>"$out"

echo
echo "rows: $rows, medians of $reps paired runs; CPU ms of the process unless MB is named"
awk -F'|' '
  function met(r, g,   op, v) {
    if (g == "-") return "";
    split(g, p, " "); op = p[1]; v = p[2] + 0;
    return (op == "<=" ? (r <= v + 1e-9) : (r >= v)) ? "met" : "NOT MET";
  }
  BEGIN { printf "%-68s %10s %10s %7s %8s %s\n", "what", "measured", "baseline", "ratio", "goal", "" }
  { printf "%-68s %10s %10s %7.2f %8s %s\n", $2, $3, $4, $5, $6, met($5, $6) }
' "$out"
