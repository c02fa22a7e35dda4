#!/usr/bin/env bash
# The corrupt-media sweep built with AddressSanitizer and UndefinedBehaviorSanitizer in a build
# directory of its own. A sanitizer finding aborts the child process that decodes or plays the
# damaged file, so it is counted as a crash; its report is kept in the build directory.
#   scripts/sweep-asan.sh [BUILD_DIR] [FILES] [JOBS]
set -euo pipefail
build=${1:-build-sweep-asan}
files=${2:-10000}
jobs=${3:-$(nproc)}
flags="-fsanitize=address,undefined -fno-omit-frame-pointer"
launcher=()
if command -v ccache >/dev/null; then
  launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache)
fi
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKAVRO_BENCH=ON \
  "-DCMAKE_CXX_FLAGS=$flags" "-DCMAKE_C_FLAGS=$flags" \
  "-DCMAKE_EXE_LINKER_FLAGS=-fsanitize=address,undefined" "${launcher[@]}" >/dev/null
cmake --build "$build" -j "$jobs" --target bench_corruptsweep
rm -f "$build"/sanitizer.*
# Leaks are not what the sweep looks for (the children end with _exit); memory errors and
# undefined behaviour are, and each aborts its child.
export ASAN_OPTIONS="abort_on_error=1:detect_leaks=0:log_path=$PWD/$build/sanitizer"
export UBSAN_OPTIONS="halt_on_error=1:abort_on_error=1:print_stacktrace=1:log_path=$PWD/$build/sanitizer"
"$build/bin/bench_corruptsweep" "$files"
reports=("$build"/sanitizer.*)
if [ -e "${reports[0]}" ]; then
  echo "sanitizer reports: ${reports[*]}"
  exit 1
fi
echo "sanitizer reports: none"
