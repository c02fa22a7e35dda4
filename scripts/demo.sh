#!/usr/bin/env bash
# Starts the demo station. The playout program is not built yet: this says what it would start.
set -euo pipefail
bin=${1:-build/bin}
home=${KAVRO_HOME:-$(pwd)/build/demo-station}
echo "Would start: $bin/Kavro --home $home"
"$bin/Kavro" --home "$home" || true
