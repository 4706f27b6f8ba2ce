#!/usr/bin/env bash
# Builds and runs the unit tests under AddressSanitizer with UndefinedBehaviorSanitizer,
# and the thread handshake tests under ThreadSanitizer.
set -euo pipefail
cd "$(dirname "$0")/.."

cmake -S . -B build-asan -DCMAKE_BUILD_TYPE=Debug -DGRAVEL_WARNINGS_AS_ERRORS=ON \
    "-DGRAVEL_SANITIZE=address;undefined" >/dev/null
cmake --build build-asan --target unit_tests -j"$(nproc)"
(cd build-asan && ctest --output-on-failure -j"$(nproc)" -L unit)

cmake -S . -B build-tsan -DCMAKE_BUILD_TYPE=Debug -DGRAVEL_WARNINGS_AS_ERRORS=ON \
    -DGRAVEL_SANITIZE=thread >/dev/null
cmake --build build-tsan --target thread_tests -j"$(nproc)"
(cd build-tsan && TSAN_OPTIONS="halt_on_error=1 suppressions=$PWD/../tools/tsan.supp" \
    ctest --output-on-failure -j"$(nproc)" -L threads)
