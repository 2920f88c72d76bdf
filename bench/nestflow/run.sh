#!/bin/bash
# Records through a Nestflow child: each crosses to the child and back
# through the shared segments and events, so the cost of opening, setting
# and letting go of those objects is on every record. The child takes them
# with READTO and OUTPUT in a REXX loop, or with the in and out stages of a
# pipeline of its own. Medians of several runs, with the fastest and slowest.
#   bench/nestflow/run.sh [BUILD_DIR] [RUNS] [RECORDS] [loop|stages]
set -euo pipefail

build=${1:-build}
runs=${2:-5}
records=${3:-20000}
part=${4:-}
source "$(dirname "$0")/../common.sh"
bench_setup nestflow

seq -f "record %07g: the quick brown fox jumps over the lazy dog" 1 "$records" > in.txt
truncate -s -1 in.txt
cat > loop.rex <<'REX'
address RXPIPE
do forever
  'READTO rec'
  if rc <> 0 then leave
  'OUTPUT' rec
end
exit 0
REX
printf "address RXPIPE 'PIPE in | out'\nexit rc\n" > stages.rex

loop_run() { pipe_run "< in.txt | nestflow loop | > loop-out.txt"; }
stages_run() { pipe_run "< in.txt | nestflow stages | > stages-out.txt"; }

per() { printf '%d.%01d' $(($1 / records / 1000)) $((($1 / records / 100) % 10)); }
echo "$records records, median of $runs runs (fastest, slowest)"
if [[ "$part" != stages ]]; then
    read -r t f s < <(timings loop_run)
    cmp -s in.txt loop-out.txt || { echo "the REXX loop changed the records" >&2; exit 1; }
    echo "READTO/OUTPUT loop  $(ms "$t") ms ($(ms "$f"), $(ms "$s"))   $(per "$t") us a record"
fi
if [[ "$part" != loop ]]; then
    read -r t f s < <(timings stages_run)
    cmp -s in.txt stages-out.txt || { echo "in | out changed the records" >&2; exit 1; }
    echo "in | out            $(ms "$t") ms ($(ms "$f"), $(ms "$s"))   $(per "$t") us a record"
fi
