# Shared by the benchmark scripts: an install of the build in a scratch
# folder with its registry, one PIPE command run by pipe, and timings.
# Sourced after `build` and `runs` are set; leaves the shell in "$work".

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
