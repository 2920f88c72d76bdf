#!/usr/bin/env bash
# Sets up a Debian 12 machine for Ductora, builds it and installs it into ./install.
#   scripts/setup.sh            install what is missing, build, install
#   scripts/setup.sh --test     the same, then run the whole test suite
# BUILD_DIR and INSTALL_DIR override the folders; SANITIZE=address|thread builds
# with a sanitizer; PORTABLE_SWITCH=ON switches fibers with Boost.Context's jump.
set -euo pipefail

top=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=${BUILD_DIR:-$top/build}
root=${INSTALL_DIR:-$top/install}
run_tests=0
for arg in "$@"; do
  case "$arg" in
    --test) run_tests=1 ;;
    *) echo "setup.sh: unknown option $arg" >&2; exit 2 ;;
  esac
done

packages=(g++ cmake ninja-build regina-rexx libregina3-dev googletest libgtest-dev clang libclang-rt-14-dev
  libre2-dev libboost-context-dev)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  sudo=""
  [ "$(id -u)" -eq 0 ] || sudo=sudo
  echo "setup.sh: installing ${missing[*]}"
  $sudo env DEBIAN_FRONTEND=noninteractive apt-get update -qq
  $sudo env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "${missing[@]}"
fi

cmake -S "$top" -B "$build" -G Ninja -DCMAKE_INSTALL_PREFIX="$root" \
  -DDUCTORA_SANITIZE="${SANITIZE:-}" -DDUCTORA_PORTABLE_SWITCH="${PORTABLE_SWITCH:-OFF}" >/dev/null
cmake --build "$build"
cmake --install "$build" >/dev/null
echo "setup.sh: installed into $root"

if [ $run_tests -eq 1 ]; then
  ctest --test-dir "$build" --output-on-failure -j "$(nproc)"
fi
