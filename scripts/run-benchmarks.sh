#!/usr/bin/env bash
# Runs every benchmark program (bench_*) and prints their `name: value` lines.
set -euo pipefail
bin=${1:-build-bench/bin}
shopt -s nullglob
found=0
for b in "$bin"/bench_*; do
  [ -x "$b" ] || continue
  found=1
  echo "== $(basename "$b")"
  "$b"
done
[ $found -eq 1 ] || echo "no benchmarks built"
