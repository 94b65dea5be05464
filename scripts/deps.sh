#!/usr/bin/env bash
# Checks for what a build needs; run as root with apt-get it installs what is missing, otherwise it
# names exactly what to install. Messages go to standard error.
#   scripts/deps.sh [all]    the four programs and the tests: cmake, g++, make, GoogleTest, g++-multilib
#   scripts/deps.sh tests64  the 64-bit programs and the tests (no 32-bit toolchain)
#   scripts/deps.sh engine   one 64-bit engine: cmake, g++, make
#   scripts/deps.sh engine32 one engine, 32-bit if the toolchain can be had
# Exit status 0 when ready, 1 when something is missing; engine32 exits 2 when only the 32-bit
# toolchain is missing, after printing why on standard output (one line).
set -uo pipefail

mode=${1:-all}
case $mode in
    all | tests64 | engine | engine32) ;;
    *) echo "deps.sh: unknown mode '$mode' (all, tests64, engine or engine32)" >&2; exit 1 ;;
esac
cxx=${CXX:-g++}
cmake_min=3.20

# True when version $1 ("3.25.1") is at least $2 ("3.20").
version_at_least() {
    local IFS=.
    local -a have=($1) need=($2)
    local i
    for i in 0 1 2; do
        local h=${have[i]:-0} n=${need[i]:-0}
        h=${h%%[!0-9]*}
        n=${n%%[!0-9]*}
        [ "${h:-0}" -gt "${n:-0}" ] && return 0
        [ "${h:-0}" -lt "${n:-0}" ] && return 1
    done
    return 0
}

# Compiles and links a small program with the flags given after the source text.
probe_build() {
    local source=$1
    shift
    local dir rc
    dir=$(mktemp -d) || return 1
    printf '%s\n' "$source" > "$dir/probe.cpp"
    "$cxx" -std=c++17 "$dir/probe.cpp" -o "$dir/probe" "$@" >/dev/null 2>&1
    rc=$?
    rm -rf "$dir"
    return $rc
}

cmake_version() {
    local line
    line=$(cmake --version 2>/dev/null) || return 1
    line=${line%%$'\n'*}
    echo "${line##* }"
}

# Fills packages (Debian names) and needs (what each is for) with what this mode lacks.
check() {
    packages=()
    needs=()
    cmake_too_old=""
    if ! command -v cmake >/dev/null; then
        packages+=(cmake)
        needs+=("cmake $cmake_min or newer")
    elif ! version_at_least "$(cmake_version)" "$cmake_min"; then
        packages+=(cmake)
        cmake_too_old=$(cmake_version)
        needs+=("cmake $cmake_min or newer (found $cmake_too_old)")
    fi
    local have_cxx=1
    if ! command -v "$cxx" >/dev/null; then
        have_cxx=0
        packages+=(g++)
        needs+=("a C++17 compiler ($cxx)")
    fi
    if ! command -v make >/dev/null; then
        packages+=(make)
        needs+=("make")
    fi
    # Without a compiler the libraries cannot be probed: a machine without one lacks them too.
    if [ "$mode" = all ] || [ "$mode" = tests64 ]; then
        if [ $have_cxx = 0 ] || ! probe_build '#include <gtest/gtest.h>
TEST(Probe, Links) {}' -lgtest -lgtest_main -pthread; then
            packages+=(libgtest-dev)
            needs+=("GoogleTest")
        fi
    fi
    if [ "$mode" = all ] || [ "$mode" = engine32 ]; then
        if [ $have_cxx = 0 ] || ! probe_build 'int main() { return 0; }' -m32; then
            packages+=(g++-multilib)
            needs+=("the 32-bit toolchain (g++ -m32)")
        fi
    fi
}

# Only the 32-bit toolchain is missing, and this mode can do without it.
only_32bit_missing() {
    [ "$mode" = engine32 ] && [ "${#packages[@]}" = 1 ] && [ "${packages[0]}" = g++-multilib ]
}

# apt-get install, with one package-list update when the first try fails; its output goes to $apt_log.
apt_install() {
    export DEBIAN_FRONTEND=noninteractive
    apt-get install -y -q --no-install-recommends "$@" >>"$apt_log" 2>&1 && return 0
    apt-get update -q >>"$apt_log" 2>&1 && apt-get install -y -q --no-install-recommends "$@" >>"$apt_log" 2>&1
}

# The words after the first argument, joined by it.
join() {
    local separator=$1 out=$2
    shift 2
    local word
    for word; do out+="$separator$word"; done
    echo "$out"
}

check
[ ${#packages[@]} = 0 ] && exit 0

why=""         # why nothing was installed, or why installing did not help
apt_error=()   # the last lines of a failed apt-get (offline, unknown package, locked)
if [ "$(id -u)" != 0 ]; then
    why="not root"
elif ! command -v apt-get >/dev/null; then
    why="no apt-get here"
else
    echo "deps.sh: installing ${packages[*]}..." >&2
    apt_log=$(mktemp)
    # A toolchain this mode can do without is installed on its own: where it has no package
    # (another processor family) the rest still goes in.
    essential=() optional=()
    for package in "${packages[@]}"; do
        if [ "$mode" = engine32 ] && [ "$package" = g++-multilib ]; then optional+=("$package"); else essential+=("$package"); fi
    done
    failed=0
    [ ${#essential[@]} = 0 ] || apt_install "${essential[@]}" || failed=1
    [ ${#optional[@]} = 0 ] || apt_install "${optional[@]}" || failed=1
    check
    if [ ${#packages[@]} = 0 ]; then
        rm -f "$apt_log"
        exit 0
    elif [ $failed = 1 ]; then
        why="apt-get install failed"
        mapfile -t apt_error <"$apt_log"
        [ ${#apt_error[@]} -gt 3 ] && apt_error=("${apt_error[@]: -3}")
    else
        why="still missing after apt-get install"
    fi
    rm -f "$apt_log"
fi

if only_32bit_missing; then
    echo "g++ -m32 cannot build here ($why; as root: apt-get install g++-multilib)"
    exit 2
fi
for line in "${apt_error[@]}"; do echo "  apt-get: $line" >&2; done
case $mode in
    all) purpose="the four programs and their tests need" ;;
    tests64) purpose="the 64-bit programs and their tests need" ;;
    *) purpose="the engine needs" ;;
esac
echo "deps.sh: $purpose $(join ', ' "${needs[@]}")" >&2
if [ -n "$cmake_too_old" ]; then
    echo "deps.sh: this system's cmake package may be too old: a newer cmake comes from https://cmake.org/download" >&2
fi
if [ "$why" = "no apt-get here" ]; then
    echo "deps.sh: install the Debian/Ubuntu packages $(join ' ' "${packages[@]}") or this system's equivalents" >&2
else
    echo "deps.sh: as root run: apt-get install $(join ' ' "${packages[@]}")" >&2
fi
exit 1
