#!/usr/bin/env bash
# Builds the parser fuzz target with clang and runs it for a fixed time;
# fails on a crash, a hang or a sanitizer report.
#   FUZZ_SECONDS   how long to run (60)
#   FUZZ_BUILD_DIR where to build (build-fuzz in the repository)
set -euo pipefail

top=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
build=${FUZZ_BUILD_DIR:-$top/build-fuzz}
seconds=${FUZZ_SECONDS:-60}

CXX=${FUZZ_CXX:-clang++} cmake -S "$top/tests/fuzz" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir "$work/corpus"

# New inputs go to the working corpus; the seeds stay as they are. Without a
# terminal the engine's messages reach standard error: they are dropped here,
# libFuzzer's own lines and any sanitizer report are kept.
set +e
setsid -w "$build/parse_fuzz" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -max_len=4096 \
  -print_final_stats=1 -artifact_prefix="$work/" "$work/corpus" "$top/tests/fuzz/corpus" </dev/null 2>&1 |
  grep -av -e ' PIPE: ' -e '^                    ' >"$work/fuzz.log"
rc=${PIPESTATUS[0]}
set -e

if [ "$rc" -ne 0 ]; then
  grep -av -e '^"' -e 'dictionary' "$work/fuzz.log" | tail -n 80
  mkdir -p "$build/artifacts"
  cp "$work"/crash-* "$work"/timeout-* "$work"/oom-* "$work"/leak-* "$build/artifacts/" 2>/dev/null || true
  echo "parse_fuzz: failed with exit code $rc; inputs kept in $build/artifacts" >&2
  exit 1
fi
grep -a -E '^(Done|stat::)' "$work/fuzz.log" || true
echo "parse_fuzz: no crash, hang or sanitizer report in ${seconds} s"
