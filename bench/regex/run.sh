#!/bin/bash
# Regular expressions against the string form and grep -E, on the file
# benchmark's kind of file (one million lines, one in ten holding "x z"):
# "< in | locate regex /.*x z+.*/ | > out" against "locate /x z/" and
# grep -E 'x z+'; then (a+)+b on records of 65,536 letters a, each matched
# whole, less the time of the same run with a string target.
# Last, when built (see bench/README.md), the matching alone on the same
# file, without the record hand-off. Needs bash, coreutils and grep only.
#   bench/regex/run.sh [BUILD_DIR] [RUNS]
set -euo pipefail

runs=${2:-5}
matcher="$(cd "${1:-build}" && pwd)/bench-regex/regex_match_bench"
build=${1:-build}
source "$(dirname "$0")/../common.sh"
bench_setup regex
write_lines "the quick brown fox zooms over"
lines=$(wc -l < in.txt)
# Records of the longest length the settings allow.
letters=100
head -c 65536 /dev/zero | tr '\0' a > a.txt
for ((i = 1; i < letters; ++i)); do printf '\n' >> a.txt; head -c 65536 /dev/zero | tr '\0' a >> a.txt; done

regex_pipe() { pipe_run "< in.txt | locate regex /.*x z+.*/ | > out-regex.txt"; }
string_pipe() { pipe_run "< in.txt | locate /x z/ | > out-string.txt"; }
regex_grep() { grep -E 'x z+' in.txt > out-grep.txt; }
nested_pipe() { pipe_run "< a.txt | locate regex /(a+)+b/ | > out-nested.txt"; }
plain_pipe() { pipe_run "< a.txt | locate /b/ | > out-plain.txt"; }

read -r t_regex f_regex s_regex < <(timings regex_pipe)
read -r t_string f_string s_string < <(timings string_pipe)
read -r t_grep f_grep s_grep < <(timings regex_grep)
read -r t_nested _ _ < <(timings nested_pipe)
read -r t_plain _ _ < <(timings plain_pipe)

# The same results, byte for byte.
cmp -s out-regex.txt out-grep.txt || { echo "locate regex and grep -E differ" >&2; exit 1; }
cmp -s out-regex.txt out-string.txt || { echo "locate regex and locate differ" >&2; exit 1; }
[[ ! -s out-nested.txt && ! -s out-plain.txt ]] || { echo "(a+)+b matched" >&2; exit 1; }

nested=$(( (t_nested - t_plain) / letters ))
(( nested > 0 )) || nested=0
echo "input: $lines lines, $(wc -l < out-grep.txt) selected; median of $runs runs (fastest, slowest)"
echo "locate regex /.*x z+.*/  $(ms "$t_regex") ms ($(ms "$f_regex"), $(ms "$s_regex"))"
echo "locate /x z/             $(ms "$t_string") ms ($(ms "$f_string"), $(ms "$s_string"))"
echo "grep -E 'x z+'           $(ms "$t_grep") ms ($(ms "$f_grep"), $(ms "$s_grep"))"
echo "regex over grep -E: $(ratio "$t_regex" "$t_grep"); regex over string: $(ratio "$t_regex" "$t_string")"
echo "(a+)+b on $letters records of 65536 a: $(ms "$t_nested") ms, /b/ $(ms "$t_plain") ms: $(ms "$nested") ms a record"
if [[ -x "$matcher" ]]; then
    "$matcher" in.txt
fi
