#!/bin/bash
# The sort stage against GNU sort on one thread (LC_ALL=C sort -s
# --parallel=1), on one million records of 20 to 80 bytes: the sort phase
# alone (bench/sort's own program: the stage's index sort and the merge that
# reads it back), the stage end to end ("< f | sort | > g" less "< f | > g"),
# and the peak memory of both. Then the change stage against sed: on the
# file benchmark's file "< f | change /y/ /Y/ | > g" against sed 's/y/Y/',
# and on the sort file, where most lines hold a y, "change /y/ /Y/ 1" (the
# first y of a record, as sed) against sed 's/y/Y/'. Each time is the median
# of several runs (the pipe process included), fastest and slowest beside it.
#   bench/sort/run.sh [BUILD_DIR] [RUNS]
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
build=$(cd "${1:-build}" && pwd)
runs=${2:-5}
source "$here/../common.sh"

cmake -S "$here" -B "$build/bench-sort" -G Ninja >/dev/null
cmake --build "$build/bench-sort" >/dev/null
phase="$build/bench-sort/sort_phase"

bench_setup sort
"$phase" MAKE sort.txt 1000000
bench_input
bytes=$(wc -c < sort.txt)

# Peak resident memory of a command, in KiB.
peak_kib() { "$@" 2>&1 >/dev/null | tail -1; }

sort_pipe() { pipe_run "< sort.txt | sort | > sorted-pipe.txt"; }
copy_pipe() { pipe_run "< sort.txt | > copy-pipe.txt"; }
sort_gnu() { LC_ALL=C sort -s --parallel=1 sort.txt -o sorted-gnu.txt; }
change_pipe() { pipe_run "< in.txt | change /y/ /Y/ | > changed-pipe.txt"; }
change_sed() { sed 's/y/Y/' in.txt > changed-sed.txt; }
first_pipe() { pipe_run "< sort.txt | change /y/ /Y/ 1 | > first-pipe.txt"; }
first_sed() { sed 's/y/Y/' sort.txt > first-sed.txt; }

read -r t_sort f_sort s_sort < <(timings sort_pipe)
read -r t_copy f_copy s_copy < <(timings copy_pipe)
read -r t_gnu f_gnu s_gnu < <(timings sort_gnu)
read -r t_change f_change s_change < <(timings change_pipe)
read -r t_sed _ _ < <(timings change_sed)
read -r t_first f_first s_first < <(timings first_pipe)
read -r t_sed2 _ _ < <(timings first_sed)

m_sort=$(peak_kib pipe_run /usr/bin/time -f %M "< sort.txt | sort | > sorted-pipe.txt")
m_copy=$(peak_kib pipe_run /usr/bin/time -f %M "< sort.txt | > copy-pipe.txt")
m_gnu=$(peak_kib /usr/bin/time -f %M env LC_ALL=C sort -s --parallel=1 sort.txt -o sorted-gnu.txt)

# The same results, byte for byte.
cmp -s sorted-pipe.txt sorted-gnu.txt || { echo "sort and GNU sort differ" >&2; exit 1; }
cmp -s changed-pipe.txt changed-sed.txt || { echo "change and sed differ" >&2; exit 1; }
cmp -s first-pipe.txt first-sed.txt || { echo "change 1 and sed differ" >&2; exit 1; }

echo "sort input: 1000000 records, $bytes bytes; median of $runs runs (fastest, slowest)"
"$phase" sort.txt "$runs"
echo "< | sort | >     $(ms "$t_sort") ms ($(ms "$f_sort"), $(ms "$s_sort"))"
echo "< | >            $(ms "$t_copy") ms ($(ms "$f_copy"), $(ms "$s_copy"))"
echo "sort stage end to end (the difference of the medians): $(ms $((t_sort - t_copy))) ms"
echo "GNU sort         $(ms "$t_gnu") ms ($(ms "$f_gnu"), $(ms "$s_gnu"))"
echo "peak memory: < | sort | > $m_sort KiB, < | > $m_copy KiB, GNU sort $m_gnu KiB; input $((bytes / 1024)) KiB"
echo "< | change /y/ /Y/ | > on the file benchmark's file: $(ms "$t_change") ms ($(ms "$f_change"), $(ms "$s_change"))   sed $(ms "$t_sed") ms   ratio $(ratio "$t_change" "$t_sed")"
echo "< | change /y/ /Y/ 1 | > on the sort file:         $(ms "$t_first") ms ($(ms "$f_first"), $(ms "$s_first"))   sed $(ms "$t_sed2") ms   ratio $(ratio "$t_first" "$t_sed2")"
