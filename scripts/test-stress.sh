#!/usr/bin/env bash
# Runs the scenario tests (everything on the stepped or simulated clock, the mixer's tests and the
# headless program runs) ROUNDS times in a row while every core is kept busy by other processes,
# so that a result that depends on how busy the machine is shows up here rather than as a "flaky"
# failure later.
#
#   scripts/test-stress.sh [BUILD_DIR]         (make test-stress)
#   ROUNDS=5 scripts/test-stress.sh            more rounds
#   STRESS_TESTS='test_entryplayer|test_dsmixer' scripts/test-stress.sh   a selection (a CTest -R
#                                              regular expression over the program names)
#   STRESS_LOAD=4 scripts/test-stress.sh       busy loops to run (default: one per core)
#
# The busy loops are plain shell loops, started here and killed on every way out (success,
# failure, Ctrl-C).
set -u

build=${1:-build}
rounds=${ROUNDS:-3}
load=${STRESS_LOAD:-$(nproc)}
root=$(cd "$(dirname "$0")/.." && pwd)

if [[ -z ${STRESS_TESTS:-} ]]; then
    # Every test program that drives the clock or runs the engine's threads: found by what it
    # includes, so that new scenario tests are taken up without a list to keep.
    mapfile -t names < <(grep -rlE --include='test_*.cpp' \
        'scenariofixture\.h|historystation\.h|kavroprocess\.h|SteppedClock|SimulatedClock' \
        "$root/tests" | xargs -n1 basename | sed 's/\.cpp$//' | sort -u)
    STRESS_TESTS="^($(IFS='|'; echo "${names[*]}"))\$"
fi

busy=()
stop_load() {
    local pid
    for pid in "${busy[@]}"; do
        kill "$pid" 2>/dev/null
    done
    for pid in "${busy[@]}"; do
        wait "$pid" 2>/dev/null
    done
    busy=()
}
trap stop_load EXIT
trap 'exit 130' INT TERM HUP

for ((i = 0; i < load; ++i)); do
    sh -c 'while :; do :; done' &
    busy+=("$!")
done
echo "test-stress: $load busy loops, $rounds rounds of: $STRESS_TESTS"

for ((round = 1; round <= rounds; ++round)); do
    echo "test-stress: round $round of $rounds"
    if ! ctest --test-dir "$build" -R "$STRESS_TESTS" -LE fuzz --output-on-failure; then
        echo "test-stress: round $round failed" >&2
        exit 1
    fi
done
echo "test-stress: $rounds rounds passed under load"
