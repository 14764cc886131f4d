#!/usr/bin/env bash
# Line and branch coverage of src/ by the project's tests: builds and runs
# the tests in the coverage preset, then summarises gcov's counts with gcovr
# (Debian package gcovr). Branches that only C++ exception handling or the
# compiler's own unreachable paths add are left out of the count.
#   tools/coverage.sh            summary per file and in total
#   tools/coverage.sh --html     also build/coverage/coverage.html
set -euo pipefail
cd "$(dirname "$0")/.."
command -v gcovr >/dev/null || { echo "coverage needs gcovr (apt-get install gcovr)" >&2; exit 1; }

cmake --preset coverage >/dev/null
cmake --build --preset coverage -j"${JOBS:-6}"
# Counts of an earlier run would add up with this one's.
find build/coverage -name '*.gcda' -delete
ctest --preset coverage -j"${JOBS:-6}" >/dev/null || { echo "tests failed" >&2; exit 1; }

report=(--root . --filter 'src/' --exclude-throw-branches --exclude-unreachable-branches)
if [ "${1:-}" = "--html" ]; then
    gcovr "${report[@]}" --html-details build/coverage/coverage.html build/coverage
fi
gcovr "${report[@]}" --branches --print-summary build/coverage
