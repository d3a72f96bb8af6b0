#!/usr/bin/env bash
# Runs every phase of bench_engine once over a small table: the phases must still run and
# agree with themselves (the checks inside them), whatever their figures.
#   smoke.sh <bench_engine>
set -euo pipefail
bin="$1"
work="$(mktemp -d "${TMPDIR:-/tmp}/tezsmoke-XXXXXX")"
trap 'rm -rf "$work"' EXIT
export XDG_RUNTIME_DIR="${XDG_RUNTIME_DIR:-$work}"
db="$work/tgame.db"
"$bin" build "$db" 300
for phase in sqlite sqlite-values odbc query tag texttag commit commit-many; do "$bin" "$phase" "$db" 1; done
for phase in memory-table memory-query grid; do "$bin" "$phase" "$db"; done
