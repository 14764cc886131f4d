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

# The fault-injection program links a second build of the library with its
# seams compiled in; the two builds of a unit place a few functions on other
# lines, which gcovr 5 refuses to merge. They are merged under the first
# build's line: lines and branches are counted from both builds alike.
gcovr_python=$(head -n 1 "$(command -v gcovr)" | sed 's/^#! *//')
gcovr() {
    $gcovr_python - "$@" <<'PY'
import sys
import gcovr.merging as merging
from gcovr.__main__ import main

merge_function = merging.merge_function

def merge_moved_function(left, right, options):
    right.lineno = left.lineno
    return merge_function(left, right, options)

merging.merge_function = merge_moved_function
sys.argv[0] = "gcovr"
sys.exit(main())
PY
}

report=(--root . --filter 'src/' --exclude-throw-branches --exclude-unreachable-branches)
if [ "${1:-}" = "--html" ]; then
    gcovr "${report[@]}" --html-details build/coverage/coverage.html build/coverage
fi
gcovr "${report[@]}" --branches --print-summary build/coverage
