# Shared by the benchmark scripts (sourced): a private install of a build
# with its settings file, runs of pipe on one pipeline, timings and
# the file of one million lines the file benchmark reads.
#   bench_setup BUILD_DIR   sets $work (the current folder from then on) and $root

bench_setup() {
    local build=$1
    [[ -f "$build/CMakeCache.txt" ]] || { echo "no build in '$build'" >&2; exit 2; }
    work=$(mktemp -d /tmp/ductora-bench-XXXXXX)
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

# Runs pipe on a program that issues the pipeline; a command given
# before the pipeline runs pipe (as in /usr/bin/time -f %M).
pipe_run() {  # [command ...] pipeline
    printf "address RXPIPE 'PIPE %s'\nexit rc\n" "${@: -1}" > prog.rexx
    DUCTORA_REGISTRY="$work/ductora.reg" XDG_RUNTIME_DIR="$work/run" "${@:1:$#-1}" "$root/pipe" prog.rexx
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

# One million lines, one in ten holding the word "needle".
make_lines_file() {  # the file's name
    local streams=() i
    for i in 0 1 2 3 4 5 6 7 8; do
        seq -f "record %07g of stream $i: the quick brown fox jumps over" 1 100000 > "s$i"
        streams+=("s$i")
    done
    seq -f "record %07g of stream 9: the quick needle jumps over" 1 100000 > s9
    paste -d '\n' "${streams[@]}" s9 > "$1"
    rm -f s?
}
