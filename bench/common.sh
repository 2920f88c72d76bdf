# Shared by the benchmark scripts: an install root and settings of their own
# in a temporary folder, the file of one million lines, a pipe runner and
# the timing helpers. Source it after setting $build and $runs:
#   bench_setup NAME        work folder in $work, install root in $root, cd there
#   write_lines TEXT        writes in.txt, the tenth stream's lines ending with TEXT
#   bench_input             the file benchmark's in.txt; sets $lines and $bytes
#   pipe_run [CMD...] SPEC  runs the PIPE command SPEC (through CMD when given)
#   timings CMD...          "median fastest slowest" wall times in ns
#   ms NS, ratio A B        formatting

bench_setup() {
    [[ -f "$build/CMakeCache.txt" ]] || { echo "no build in '$build'" >&2; exit 2; }
    work=$(mktemp -d "/tmp/ductora-bench-$1-XXXXXX")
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
    cd "$work"
}

# in.txt: one million lines of about 60 bytes, 100,000 from each of ten
# streams in turn; the lines of the tenth end with the given text.
write_lines() {
    local streams=() i
    for i in 0 1 2 3 4 5 6 7 8; do
        seq -f "record %07g of stream $i: the quick brown fox jumps over" 1 100000 > "s$i"
        streams+=("s$i")
    done
    seq -f "record %07g of stream 9: $1" 1 100000 > s9
    paste -d '\n' "${streams[@]}" s9 > in.txt
    rm -f s?
}

# The file benchmark's file: one line in ten holds the word needle.
bench_input() {
    write_lines "the quick needle jumps over"
    lines=$(wc -l < in.txt)
    bytes=$(wc -c < in.txt)
}

# A command given before the specification runs pipe (/usr/bin/time -f %M).
pipe_run() {  # [command ...] the specification
    printf "address RXPIPE 'PIPE %s'\nexit rc\n" "${@: -1}" > prog.rexx
    DUCTORA_REGISTRY="$work/ductora.reg" XDG_RUNTIME_DIR="$work/run" "${@:1:$#-1}" "$root/pipe" prog.rexx
}

# Wall times in nanoseconds of the command, run $runs times: "median fastest slowest".
timings() {
    local times=() start end r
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
