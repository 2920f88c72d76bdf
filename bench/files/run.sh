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
[[ -f "$build/CMakeCache.txt" ]] || { echo "no build in '$build'" >&2; exit 2; }

work=$(mktemp -d /tmp/ductora-bench-files-XXXXXX)
trap 'rm -rf "$work"' EXIT
root="$work/root"
cmake --install "$build" --prefix "$root" >/dev/null
mkdir -m 700 "$work/run"
cat > "$work/ductora.reg" <<REG
REGEDIT4

[HKEY_LOCAL_MACHINE\\SOFTWARE\\Kestrune\\Ductora\\Install]
"Root"="$root/"

[HKEY_LOCAL_MACHINE\\SOFTWARE\\Kestrune\\Ductora\\Settings]
"StageSep"="|"
"Regex"=dword:00000003
"MaxRecLength"=dword:00010000
"Monitor"=dword:00000001
REG

# One line in ten holds the needle.
cd "$work"
streams=()
for i in 0 1 2 3 4 5 6 7 8; do
    seq -f "record %07g of stream $i: the quick brown fox jumps over" 1 100000 > "s$i"
    streams+=("s$i")
done
seq -f "record %07g of stream 9: the quick needle jumps over" 1 100000 > s9
paste -d '\n' "${streams[@]}" s9 > in.txt
rm -f s?
lines=$(wc -l < in.txt)
bytes=$(wc -c < in.txt)

pipe_run() {  # the specification
    printf "address RXPIPE 'PIPE %s'\nexit rc\n" "$1" > prog.rexx
    DUCTORA_REGISTRY="$work/ductora.reg" XDG_RUNTIME_DIR="$work/run" "$root/pipe" prog.rexx
}

# Wall times in nanoseconds of the command, run $runs times: "median fastest slowest".
timings() {
    local times=() start end
    for ((r = 0; r < runs; ++r)); do
        start=$(date +%s%N)
        "$@"
        end=$(date +%s%N)
        times+=($((end - start)))
    done
    local sorted=($(printf '%s\n' "${times[@]}" | sort -n))
    echo "${sorted[$(((runs - 1) / 2))]} ${sorted[0]} ${sorted[$((runs - 1))]}"
}

ms() { printf '%d.%03d' $(($1 / 1000000)) $((($1 / 1000) % 1000)); }
ratio() { printf '%d.%02d' $(($1 / $2)) $((($1 * 100 / $2) % 100)); }

locate_pipe() { pipe_run "< in.txt | locate /needle/ | > out-pipe.txt"; }
console_pipe() { setsid bash -c "$(declare -f pipe_run); work=$work root=$root; pipe_run '< in.txt | console'" 2> console.txt; }
locate_grep() { grep -F needle in.txt > out-grep.txt; }
copy_pipe() { pipe_run "< in.txt | > copy-pipe.txt"; }
copy_cp() { cp in.txt copy-cp.txt; }

read -r t_locate f_locate s_locate < <(timings locate_pipe)
read -r t_grep _ _ < <(timings locate_grep)
read -r t_copy f_copy s_copy < <(timings copy_pipe)
read -r t_cp _ _ < <(timings copy_cp)

# The same results: the writer puts no line end after the last record.
cmp -s <(cat out-pipe.txt; echo) out-grep.txt || { echo "locate and grep -F differ" >&2; exit 1; }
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
