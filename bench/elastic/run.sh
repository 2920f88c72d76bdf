#!/bin/bash
# elastic against buffer on one million lines of about 60 bytes, in two
# places: where a network needs one, "(end ?) < in | s: spreado | m: mergo
# | > out ? s: | elastic | m:" (mergo drains the first copy while the stage
# holds every record of the second: two million records written), and in a
# plain chain, "< in | elastic | > out", where each record passes straight
# through. Wall times are medians of several runs (fastest and slowest
# beside them); the CPU time, user and system, and the peak resident
# memory are those of one more run.
# Both stages must write the same records. Needs bash, coreutils, GNU time.
#   bench/elastic/run.sh [BUILD_DIR] [RUNS] [RECORDS]
set -euo pipefail

build=${1:-build}
runs=${2:-5}
records=${3:-1000000}
source "$(dirname "$0")/../common.sh"
bench_setup elastic

seq -f "record %07g: the quick brown fox jumps over the lazy dog" 1 "$records" > in.txt
# A line end after the last line would be one more, empty, record.
truncate -s -1 in.txt

network() { echo "(end ?) < in.txt | s: spreado | m: mergo | > net-$1.txt ? s: | $1 | m:"; }
chain() { echo "< in.txt | $1 | > chain-$1.txt"; }
# "wall user system" seconds of one run and its peak memory.
cpu() { pipe_run /usr/bin/time -f "%e %U %S s %M KiB" "$1" 2>&1 >/dev/null | tail -1; }

report() {  # name, then the specifications through elastic and through buffer
    local t_e f_e s_e t_b f_b s_b
    read -r t_e f_e s_e < <(timings pipe_run "$2")
    read -r t_b f_b s_b < <(timings pipe_run "$3")
    printf '%-8s elastic %s ms (%s, %s)   buffer %s ms (%s, %s)   ratio %s\n' "$1" \
        "$(ms "$t_e")" "$(ms "$f_e")" "$(ms "$s_e")" "$(ms "$t_b")" "$(ms "$f_b")" "$(ms "$s_b")" \
        "$(ratio "$t_e" "$t_b")"
    printf '%-8s one run, wall user system: elastic %s   buffer %s\n' "" "$(cpu "$2")" "$(cpu "$3")"
}

echo "$records records of $(($(wc -c < in.txt) / records)) bytes or so; median of $runs runs (fastest, slowest)"
report network "$(network elastic)" "$(network buffer)"
report chain "$(chain elastic)" "$(chain buffer)"

cmp -s net-elastic.txt net-buffer.txt || { echo "the networks through elastic and buffer differ" >&2; exit 1; }
cmp -s chain-elastic.txt chain-buffer.txt || { echo "the chains through elastic and buffer differ" >&2; exit 1; }
# Every record of the first copy, then every record of the second, in order.
cmp -s <(cat in.txt; echo; cat in.txt) net-elastic.txt || { echo "the network's records are not the input twice" >&2; exit 1; }
