#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-2.0-or-later
# Builds the libFuzzer targets with Clang (everything instrumented and sanitized, in its own
# build dir), replays each committed corpus, then fuzzes each target for a fixed time from
# its corpus, one process at a time. A crash, a sanitizer report, an input that runs longer
# than 10 s or memory beyond 2 GB fails the run; the input is left in build-fuzz/findings/.
# New inputs go to a scratch directory: the committed corpus changes only by hand.
# Usage: tools/fuzz.sh [seconds per target]   (default 30)
set -euo pipefail
cd "$(dirname "$0")/.."
seconds="${1:-30}"

CC=clang CXX=clang++ cmake -S . -B build-fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DGRAVEL_FUZZ=ON -DBUILD_TESTING=OFF >/dev/null
cmake --build build-fuzz --target fuzz_targets -j"$(nproc)"
(cd build-fuzz && ctest --output-on-failure -L fuzz)

mkdir -p build-fuzz/findings
for source in tests/fuzz/fuzz_*.cpp; do
    target="$(basename "$source" .cpp)"
    [[ "$target" == fuzz_support ]] && continue
    scratch="$(mktemp -d)"
    echo "== $target: ${seconds} s"
    if ! "build-fuzz/tests/fuzz/$target" -max_total_time="$seconds" -timeout=10 \
        -rss_limit_mb=2048 -print_final_stats=1 \
        -artifact_prefix="build-fuzz/findings/$target-" \
        "$scratch" "tests/fuzz/corpus/$target" 2>"build-fuzz/findings/$target.log"; then
        tail -n 60 "build-fuzz/findings/$target.log"
        echo "$target: finding, input kept in build-fuzz/findings/" >&2
        rm -rf "$scratch"
        exit 1
    fi
    grep -E '^stat::(number_of_executed_units|average_exec_per_sec|peak_rss_mb)' \
        "build-fuzz/findings/$target.log"
    rm -rf "$scratch"
done
