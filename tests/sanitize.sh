#!/usr/bin/env bash
# Builds the engine and its tests under ThreadSanitizer and AddressSanitizer,
# each in a build folder of its own, and runs the unit and end-to-end tests
# there. Usage: tests/sanitize.sh [thread|address ...]
# The build folders are build-sanitize-<kind> beside the sources, or under
# $DUCTORA_SANITIZE_DIR when that is set.
set -euo pipefail
source_dir="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build_root="${DUCTORA_SANITIZE_DIR:-$source_dir}"
kinds=("$@")
[ ${#kinds[@]} -gt 0 ] || kinds=(thread address)
# Every test runs but those the instrumented build cannot carry: a regular
# expression that recurses once per character of a 65,536-byte record
# overflows even the 128 MiB stack once frames carry sanitizer padding.
# Every case also has ctest's own time limit.
pattern="${DUCTORA_SANITIZE_TESTS:-.}"
exclude='unit\.MatchRegex\.LongRecordOnAWorkersStack|e2e\.LocateFiles\.BackReferenceOnRecordsOfTheLongestLength'

# Reports fail the test that caused them.
# No pause at exit: the tests time how fast a stopped process ends.
export TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1 atexit_sleep_ms=0 ${TSAN_OPTIONS:-}"
export ASAN_OPTIONS="detect_leaks=1 abort_on_error=1 ${ASAN_OPTIONS:-}"
# Leaks inside the REXX interpreter are not ours to mend.
export LSAN_OPTIONS="suppressions=$source_dir/tests/lsan.supp ${LSAN_OPTIONS:-}"
export UBSAN_OPTIONS="halt_on_error=1 print_stacktrace=1 ${UBSAN_OPTIONS:-}"

status=0
failed_summary=""
for kind in "${kinds[@]}"; do
    case "$kind" in
    thread | address) ;;
    *) echo "sanitize.sh: unknown sanitizer '$kind'" >&2; exit 2 ;;
    esac
    build="$build_root/build-sanitize-$kind"
    echo "== $kind sanitizer: $build"
    cmake -S "$source_dir" -B "$build" -G Ninja -DDUCTORA_SANITIZE="$kind" -DCMAKE_BUILD_TYPE=RelWithDebInfo
    ninja -C "$build" ${DUCTORA_SANITIZE_JOBS:+-j "$DUCTORA_SANITIZE_JOBS"}
    # The whole run is bounded too, so a stuck case can never hold CI.
    if ! timeout 3600 ctest --test-dir "$build" -R "$pattern" -E "$exclude" --output-on-failure -j "$(( ($(nproc) + 1) / 2 ))" --timeout 300; then
        status=1
        # The summary goes last, so the tail of a long log still names them.
        log="$build/Testing/Temporary/LastTestsFailed.log"
        failed_summary+="== failed under $kind: $(tr '\n' ' ' < "$log" 2>/dev/null)"$'\n'
    fi
done
printf '%s' "$failed_summary"
exit $status
