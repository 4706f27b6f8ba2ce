#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-2.0-or-later
# Builds and runs the unit tests (one process per test, and each program whole as one
# process) under AddressSanitizer with UndefinedBehaviorSanitizer,
# then plays the game on that build through its end-to-end cases (solved, quit, time-out,
# closed while typing, the X server killed or unable to give it a window), and runs the
# thread handshake tests and a whole play of the game in the terminal under
# ThreadSanitizer, with nothing suppressed.
# The end-to-end harness fails a case whose program reports anything on standard error
# from a sanitizer.
set -euo pipefail
cd "$(dirname "$0")/.."

cmake -S . -B build-asan -DCMAKE_BUILD_TYPE=Debug -DGRAVEL_WARNINGS_AS_ERRORS=ON \
    "-DGRAVEL_SANITIZE=address;undefined" >/dev/null
cmake --build build-asan --target unit_tests -j"$(nproc)"
(cd build-asan && ctest --output-on-failure -j"$(nproc)" -L 'unit|one-process')

# One at a time: each case drives a window under its own X server and paces itself by what
# the screen shows, which a crowded machine slows down.
# LeakSanitizer stays on but finds nothing to check here: the game ends through _Exit,
# which skips its exit-time check (the GL driver's own allocations from creating the
# window would be all it could report). The unit tests, which end normally, are where
# leaks are looked for.
# The icon files are what the window's own icon is compared with.
cmake --build build-asan --target grease-on-the-gravel screen_decoder close_window icons \
    -j"$(nproc)"
(cd build-asan && UBSAN_OPTIONS=print_stacktrace=1 ctest --output-on-failure -L e2e -R e2e_game)

cmake -S . -B build-tsan -DCMAKE_BUILD_TYPE=Debug -DGRAVEL_WARNINGS_AS_ERRORS=ON \
    -DGRAVEL_SANITIZE=thread >/dev/null
cmake --build build-tsan --target thread_tests grease-on-the-gravel terminal_demo -j"$(nproc)"
(cd build-tsan && TSAN_OPTIONS="halt_on_error=1" ctest --output-on-failure -j"$(nproc)" -L threads)
# The frame thread reads the page while the program thread writes it: played from the title
# to the solved case and to a quit, in tmux, where the harness fails a case whose program
# reports anything from a sanitizer.
(cd build-tsan && TSAN_OPTIONS="halt_on_error=1" \
    ctest --output-on-failure -R '^e2e_terminal_(moves_and_solve|quit_game)$')
