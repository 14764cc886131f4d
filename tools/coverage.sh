#!/usr/bin/env bash
# Line and branch coverage of src/ by the project's tests: builds and runs
# the tests in the coverage preset, then summarises gcov's counts with gcovr
# (Debian package gcovr). Branches that only C++ exception handling or the
# compiler's own unreachable paths add are left out of the count.
#   tools/coverage.sh                 summary per file and in total
#   tools/coverage.sh --html          also build/coverage/coverage.html
#   tools/coverage.sh --all-branches  every branch gcov counts, none left out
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
#
# gcov marks a branch "(throw)" only in a copy of the code that ran: the same
# exception path in a template instantiation or a build that never reached it
# comes out unmarked, and gcovr's --exclude-throw-branches would count it as
# a branch not taken. So the copies of each line are merged first, and then a
# branch that any copy marks as an exception path is left out.
gcovr_python=$(head -n 1 "$(command -v gcovr)" | sed 's/^#! *//')
gcovr() {
    $gcovr_python - "$@" <<'PY'
import os
import sys
import gcovr.__main__ as gcovr_main
import gcovr.merging as merging

merge_function = merging.merge_function

def merge_moved_function(left, right, options):
    right.lineno = left.lineno
    return merge_function(left, right, options)

merging.merge_function = merge_moved_function

collect_coverage_from_gcov = gcovr_main.collect_coverage_from_gcov

def collect_without_throw_branches(options):
    covdata = collect_coverage_from_gcov(options)
    for file in covdata.values():
        for line in file.lines.values():
            for number in [n for n, branch in line.branches.items() if branch.throw]:
                del line.branches[number]
    return covdata

if os.environ.get("ALL_BRANCHES") != "1":
    gcovr_main.collect_coverage_from_gcov = collect_without_throw_branches
sys.argv[0] = "gcovr"
sys.exit(gcovr_main.main())
PY
}

report=(--root . --filter 'src/')
case "${1:-}" in
    --all-branches) export ALL_BRANCHES=1; report+=(--no-markers) ;;
    *) report+=(--exclude-unreachable-branches) ;;
esac
if [ "${1:-}" = "--html" ]; then
    gcovr "${report[@]}" --html-details build/coverage/coverage.html build/coverage
fi
gcovr "${report[@]}" --branches --print-summary build/coverage
