#!/bin/bash
# count and lookup against the standard tools: "< in | count lines | > out"
# against wc -l on the file benchmark's kind of file (one million lines),
# and a lookup of one million details against 100,000 masters against join
# on the same sorted files. Medians of several runs; the fastest and
# slowest runs of the stages beside them. Needs bash and coreutils only.
#   bench/streams/run.sh [BUILD_DIR] [RUNS]
set -euo pipefail

build=${1:-build}
runs=${2:-5}
source "$(dirname "$0")/../common.sh"
bench_setup streams

seq -f "record %07g: the quick brown fox jumps over the lazy dog" 1 1000000 > in.txt
# Masters hold every even key; details draw keys of both kinds, so about
# half of them match. Both sorted, as join needs.
seq -f "k%06g master" 0 2 199998 > masters.txt
awk 'BEGIN { srand(7); for (i = 0; i < 1000000; i++) printf "k%06d detail %d\n", int(rand() * 200000), i }' |
    LC_ALL=C sort -s -k1,1 > details.txt

count_pipe() { pipe_run "< in.txt | count lines | > count-pipe.txt"; }
count_wc() { wc -l < in.txt > count-wc.txt; }
lookup_pipe() { pipe_run "(end ?) < details.txt | l: lookup 1-7 DETAILS | > lookup-pipe.txt ? < masters.txt | l:"; }
lookup_join() { LC_ALL=C join -j 1 -o 2.1,2.2,2.3 masters.txt details.txt > lookup-join.txt; }

read -r t_count f_count s_count < <(timings count_pipe)
read -r t_wc _ _ < <(timings count_wc)
read -r t_lookup f_lookup s_lookup < <(timings lookup_pipe)
read -r t_join _ _ < <(timings lookup_join)

[[ $(cat count-pipe.txt) -eq $(cat count-wc.txt) ]] || { echo "count and wc -l differ" >&2; exit 1; }
cmp -s lookup-pipe.txt lookup-join.txt || { echo "lookup and join differ" >&2; exit 1; }

echo "median of $runs runs (fastest, slowest)"
echo "count lines   $(ms "$t_count") ms ($(ms "$f_count"), $(ms "$s_count"))   wc -l $(ms "$t_wc") ms   ratio $(ratio "$t_count" "$t_wc")"
echo "lookup        $(ms "$t_lookup") ms ($(ms "$f_lookup"), $(ms "$s_lookup"))   join  $(ms "$t_join") ms   ratio $(ratio "$t_lookup" "$t_join")"
echo "matched details: $(wc -l < lookup-join.txt)"
