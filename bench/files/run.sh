#!/bin/bash
# The file stages against the standard tools, on a file of one million lines
# (about 60 MB): "< in | locate /needle/ | > out" against grep -F, and
# "< in | > out" against cp. Each figure is the median of several runs; the
# fastest and slowest runs of the file stages are shown beside it. Then the
# CPU time of one run of each against its wall time, and "< in | console"
# with no terminal (the lines go to standard error, here a file).
# Needs bash, coreutils and grep only.
#   bench/files/run.sh [BUILD_DIR] [RUNS]
set -euo pipefail

build=${1:-build}
runs=${2:-5}
source "$(dirname "$0")/../common.sh"
bench_setup files
bench_input

locate_pipe() { pipe_run "< in.txt | locate /needle/ | > out-pipe.txt"; }
console_pipe() { setsid bash -c "$(declare -f pipe_run); work=$work root=$root; pipe_run '< in.txt | console'" 2> console.txt; }
locate_grep() { grep -F needle in.txt > out-grep.txt; }
copy_pipe() { pipe_run "< in.txt | > copy-pipe.txt"; }
copy_cp() { cp in.txt copy-cp.txt; }

read -r t_locate f_locate s_locate < <(timings locate_pipe)
read -r t_grep _ _ < <(timings locate_grep)
read -r t_copy f_copy s_copy < <(timings copy_pipe)
read -r t_cp _ _ < <(timings copy_cp)

# The same results, byte for byte.
cmp -s out-pipe.txt out-grep.txt || { echo "locate and grep -F differ" >&2; exit 1; }
cmp -s copy-pipe.txt in.txt || { echo "the copy differs" >&2; exit 1; }

echo "input: $lines lines, $bytes bytes; median of $runs runs (fastest, slowest)"
echo "< | locate | >   $(ms "$t_locate") ms ($(ms "$f_locate"), $(ms "$s_locate"))   grep -F $(ms "$t_grep") ms   ratio $(ratio "$t_locate" "$t_grep")"
echo "< | >            $(ms "$t_copy") ms ($(ms "$f_copy"), $(ms "$s_copy"))   cp      $(ms "$t_cp") ms   ratio $(ratio "$t_copy" "$t_cp")"
echo "records/s through < | locate | >: $((lines * 1000000000 / t_locate)) at the median, $((lines * 1000000000 / s_locate)) in the slowest run"

# Wall, user and system seconds of one run.
TIMEFORMAT='%R %U %S'
cpu_of() { { time "$@" > /dev/null 2>&1; } 2>&1; }
read -r w u s < <(cpu_of locate_pipe)
echo "< | locate | >   one run: $w s wall, $u s user, $s s system"
read -r w u s < <(cpu_of copy_pipe)
echo "< | >            one run: $w s wall, $u s user, $s s system"

read -r t_console f_console s_console < <(timings console_pipe)
# The console ends with an empty line of its own.
head -n "$lines" console.txt | cmp -s - in.txt || { echo "the console lines differ" >&2; exit 1; }
echo "< | console (standard error to a file): $(ms "$t_console") ms ($(ms "$f_console"), $(ms "$s_console")), $((lines * 1000000000 / t_console)) lines/s at the median"
