#!/bin/bash
# specs against awk on the file of the file-stage benchmark (one million
# lines, about 60 MB): "< in | specs w2 1 w1 nw | > out" against
# awk '{print $2, $1}', and against mawk and gawk when they are installed
# apart from awk. "< in | > out" is timed beside them: the cost of the
# hand-offs alone. Each figure is the median of several runs; the fastest and
# slowest runs of specs are shown beside it. The script checks that every
# side wrote the same bytes. Needs bash, coreutils and awk.
#   bench/specs/run.sh [BUILD_DIR] [RUNS]
set -euo pipefail

build=${1:-build}
runs=${2:-5}
source "$(dirname "$0")/../common.sh"
bench_setup specs
bench_input

specs_pipe() { pipe_run "< in.txt | specs w2 1 w1 nw | > out-specs.txt"; }
copy_pipe() { pipe_run "< in.txt | > out-copy.txt"; }
tool_run() { "$tool" '{print $2, $1}' in.txt > "out-$name.txt"; }

read -r t_specs f_specs s_specs < <(timings specs_pipe)
read -r t_copy _ _ < <(timings copy_pipe)

echo "input: $lines lines, $bytes bytes; median of $runs runs (fastest, slowest)"
printf '%-26s %s\n' "< | specs w2 1 w1 nw | >" "$(ms "$t_specs") ms ($(ms "$f_specs"), $(ms "$s_specs"))"
printf '%-26s %s ms\n' "< | >" "$(ms "$t_copy")"

# awk, then mawk and gawk when they are other programs than awk.
seen=()
for name in awk mawk gawk; do
    tool=$(command -v "$name") || continue
    real=$(readlink -f "$tool")
    [[ " ${seen[*]-} " == *" $real "* ]] && continue
    seen+=("$real")
    read -r t_tool _ _ < <(timings tool_run)
    cmp -s out-specs.txt "out-$name.txt" || { echo "specs and $name differ" >&2; exit 1; }
    printf '%-26s %s ms   specs/%s %s\n' "$name ($(basename "$real"))" "$(ms "$t_tool")" "$name" \
        "$(ratio "$t_specs" "$t_tool")"
done
echo "records/s through specs: $((lines * 1000000000 / t_specs)) at the median"
