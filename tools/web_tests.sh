#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-2.0-or-later
# The browser build and its tests: builds the game, the demo page and the unit tests with
# emscripten into build-web, installs the pinned browser driver (tests/web/package-lock.json),
# then runs the unit tests under Node and the pages in headless Chromium and Firefox ESR.
# Usage: tools/web_tests.sh [build dir]
set -euo pipefail
cd "$(dirname "$0")/.."
tools/install_dependencies.sh web-test
build_dir="${1:-build-web}"
tools/build_web.sh "$build_dir" grease-on-the-gravel web_demo web_unit_tests
# No browser is downloaded: the tests drive the ones installed on this machine.
(cd tests/web && PUPPETEER_SKIP_DOWNLOAD=1 npm ci --no-audit --no-fund --silent)
cd "$build_dir"
ctest --output-on-failure -j"$(nproc)" -L 'web-unit|web-e2e'
