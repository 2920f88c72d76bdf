#!/bin/bash
# unique and translate against the standard tools on the file benchmark's
# kind of file (one million lines, runs of repeated lines for unique):
# "< in | unique | > out" against uniq, "< in | translate | > out" against
# tr a-z A-Z. Medians of several runs; the fastest and slowest runs of the
# stages beside them. Needs bash and coreutils only.
#   bench/editing/run.sh [BUILD_DIR] [RUNS]
set -euo pipefail

build=${1:-build}
runs=${2:-5}
source "$(dirname "$0")/../common.sh"
bench_setup editing

# Each line comes one to three times in a row.
awk 'BEGIN { srand(11); for (i = 0; lines < 1000000; i++) { n = 1 + int(rand() * 3); for (k = 0; k < n && lines < 1000000; k++) { printf "record %07d: the quick brown fox jumps over the lazy dog\n", i; lines++ } } }' > in.txt
lines=$(wc -l < in.txt)

unique_pipe() { pipe_run "< in.txt | unique | > unique-pipe.txt"; }
unique_uniq() { uniq in.txt > unique-uniq.txt; }
translate_pipe() { pipe_run "< in.txt | translate | > translate-pipe.txt"; }
translate_tr() { tr a-z A-Z < in.txt > translate-tr.txt; }

read -r t_unique f_unique s_unique < <(timings unique_pipe)
read -r t_uniq _ _ < <(timings unique_uniq)
read -r t_trans f_trans s_trans < <(timings translate_pipe)
read -r t_tr _ _ < <(timings translate_tr)

cmp -s unique-pipe.txt unique-uniq.txt || { echo "unique and uniq differ" >&2; exit 1; }
cmp -s translate-pipe.txt translate-tr.txt || { echo "translate and tr differ" >&2; exit 1; }

echo "input: $lines lines; median of $runs runs (fastest, slowest)"
echo "unique      $(ms "$t_unique") ms ($(ms "$f_unique"), $(ms "$s_unique"))   uniq $(ms "$t_uniq") ms   ratio $(ratio "$t_unique" "$t_uniq")"
echo "translate   $(ms "$t_trans") ms ($(ms "$f_trans"), $(ms "$s_trans"))   tr   $(ms "$t_tr") ms   ratio $(ratio "$t_trans" "$t_tr")"
