#!/usr/bin/env bash
# scripts/deps.sh, run.sh and test.sh on simulated machines. Each machine is a PATH of its own holding
# stubs for cmake, g++, make, apt-get, id and ctest; the stubs record what they were asked, and apt-get
# "installs" by adding a stub or a marker. Nothing on the real machine is installed or removed.
set -uo pipefail
repo=$(cd "$(dirname "$0")/../.." && pwd)
top=$(mktemp -d)
trap 'rm -rf "$top"' EXIT
BASH_BIN=$(command -v bash)
LN=$(command -v ln)
MKDIR=$(command -v mkdir)
CHMOD=$(command -v chmod)
failures=0

# Writes stub $2 of machine dir $1 with the body on standard input.
stub() {
    { echo "#!$BASH_BIN"; cat; } >"$1/stubs/$2"
    chmod +x "$1/stubs/$2"
}

# machine NAME UID HAS...: a machine with a copy of the set-up scripts. HAS among cmake cmake-old g++ make
# gtest multilib apt offline (apt-get fails to fetch) apt-cmake-old (the packaged cmake is old too).
machine() {
    M=$top/$1
    local uid=$2
    shift 2
    mkdir -p "$M/bin" "$M/stubs" "$M/state" "$M/repo" "$M/here"
    cp -r "$repo/run.sh" "$repo/test.sh" "$repo/scripts" "$M/repo/"
    for tool in bash dirname mktemp rm nproc; do ln -s "$(command -v $tool)" "$M/bin/$tool"; done
    echo "$uid" >"$M/state/uid"
    echo 3.25.1 >"$M/state/cmake-version"
    echo 3.25.1 >"$M/state/apt-cmake-version"
    stub "$M" id <<<'[ "$1" = -u ] && echo "$(<"$STATE/uid")"'
    stub "$M" make <<<'exit 0'
    stub "$M" ctest <<<'echo "ctest $*" >>"$STATE/cmake.log"'
    stub "$M" g++ <<'EOF'
out="" m32=0 gtest=0
while [ $# -gt 0 ]; do
    case $1 in -o) out=$2; shift ;; -m32) m32=1 ;; -lgtest) gtest=1 ;; esac
    shift
done
[ $m32 = 1 ] && [ ! -e "$STATE/multilib" ] && exit 1
[ $gtest = 1 ] && [ ! -e "$STATE/gtest" ] && exit 1
[ -n "$out" ] && : >"$out"
exit 0
EOF
    stub "$M" cmake <<EOF
echo "cmake \$*" >>"\$STATE/cmake.log"
[ "\$1" = --version ] && { echo "cmake version \$(<"\$STATE/cmake-version")"; echo; exit 0; }
if [ "\$1" != --build ]; then
    while [ \$# -gt 0 ]; do [ "\$1" = -B ] && $MKDIR -p "\$2"; shift; done
    exit 0
fi
dir=\$2
while [ \$# -gt 0 ]; do
    if [ "\$1" = --target ]; then
        # The engine stand-in records where it was started.
        $MKDIR -p "\$dir"
        printf '#!$BASH_BIN\necho "\$0 \$PWD" >>"\$STATE/started"\n' >"\$dir/\$2"
        $CHMOD +x "\$dir/\$2"
        shift
    fi
    shift
done
EOF
    stub "$M" apt-get <<EOF
echo "apt-get \$*" >>"\$STATE/apt.log"
[ -e "\$STATE/offline" ] && { echo "E: Failed to fetch http://deb.debian.org/debian (no network)"; exit 100; }
[ "\$1" = install ] || exit 0
for p in "\${@:2}"; do
    case \$p in
        -*) ;;
        cmake) cp_version=\$(<"\$STATE/apt-cmake-version"); echo "\$cp_version" >"\$STATE/cmake-version"
               $LN -sf "\$STUBS/cmake" "\$BIN/cmake" ;;
        g++ | make) $LN -sf "\$STUBS/\$p" "\$BIN/\$p" ;;
        libgtest-dev) : >"\$STATE/gtest" ;;
        g++-multilib) [ -e "\$STATE/no-multilib-package" ] && { echo "\$(<"\$STATE/no-multilib-package")"; exit 100; }
                      : >"\$STATE/multilib" ;;
        *) echo "E: Unable to locate package \$p"; exit 100 ;;
    esac
done
EOF
    for tool in id ctest; do ln -s "$M/stubs/$tool" "$M/bin/$tool"; done
    local has
    for has in "$@"; do
        case $has in
            cmake | g++ | make) ln -s "$M/stubs/$has" "$M/bin/$has" ;;
            cmake-old) ln -s "$M/stubs/cmake" "$M/bin/cmake"; echo 3.16.3 >"$M/state/cmake-version" ;;
            apt) ln -s "$M/stubs/apt-get" "$M/bin/apt-get" ;;
            apt-cmake-old) echo 3.16.3 >"$M/state/apt-cmake-version" ;;
            gtest | multilib | offline) : >"$M/state/$has" ;;
        esac
    done
}

# run COMMAND...: runs a script of the machine's repo copy from its "here" folder with only its PATH.
run() {
    (cd "$M/here" && env -i PATH="$M/bin" STATE="$M/state" STUBS="$M/stubs" BIN="$M/bin" \
        "$BASH_BIN" "$M/repo/$1" "${@:2}" >"$M/out" 2>"$M/err")
    rc=$?
}

check() {
    if ! eval "$2"; then
        echo "FAIL: $1 ($2)"
        echo "  exit $rc; stderr:"
        sed 's/^/    /' "$M/err"
        failures=$((failures + 1))
    fi
}
log() { cat "$M/state/$1" 2>/dev/null; }
stderr_has() { grep -qxF -- "$1" "$M/err"; }

# --- scripts/deps.sh ---------------------------------------------------------------------------

machine fresh-root 0 apt
run scripts/deps.sh
check "fresh root machine: one apt-get call installs everything" '[ $rc = 0 ] &&
    [ "$(log apt.log)" = "apt-get install -y -q --no-install-recommends cmake g++ make libgtest-dev g++-multilib" ]'

machine fresh-user 1000 apt
run scripts/deps.sh
check "fresh machine, not root: names every package, installs nothing" '[ $rc = 1 ] && [ -z "$(log apt.log)" ] &&
    stderr_has "deps.sh: as root run: apt-get install cmake g++ make libgtest-dev g++-multilib"'

machine no-gtest 1000 apt cmake g++ make multilib
run scripts/deps.sh
check "GoogleTest hidden: names libgtest-dev alone" '[ $rc = 1 ] &&
    stderr_has "deps.sh: the four programs and their tests need GoogleTest" &&
    stderr_has "deps.sh: as root run: apt-get install libgtest-dev"'
run scripts/deps.sh tests64
check "GoogleTest hidden: the sanitizer stages need it too" '[ $rc = 1 ]'
run scripts/deps.sh engine
check "GoogleTest hidden: one engine does not need it" '[ $rc = 0 ] && [ ! -s "$M/err" ]'

machine no-cmake 0 apt g++ make gtest multilib
run scripts/deps.sh
check "PATH without cmake, root: installs cmake alone" '[ $rc = 0 ] &&
    [ "$(log apt.log)" = "apt-get install -y -q --no-install-recommends cmake" ] && [ -L "$M/bin/cmake" ]'

machine old-cmake 0 apt cmake-old apt-cmake-old g++ make gtest multilib
run scripts/deps.sh
check "cmake 3.16 with an equally old package: says so" '[ $rc = 1 ] &&
    stderr_has "deps.sh: the four programs and their tests need cmake 3.20 or newer (found 3.16.3)"'

machine offline 0 apt offline g++ make gtest
run scripts/deps.sh
check "root but offline: apt-get tries an update, shows its error, then the exact install line" '[ $rc = 1 ] &&
    [ "$(log apt.log | wc -l)" = 2 ] && grep -q "apt-get: E: Failed to fetch" "$M/err" &&
    stderr_has "deps.sh: as root run: apt-get install cmake g++-multilib"'

machine no-apt 0 g++ make
run scripts/deps.sh tests64
check "no apt-get: Debian package names and a hint for other systems" '[ $rc = 1 ] &&
    stderr_has "deps.sh: install the Debian/Ubuntu packages cmake libgtest-dev or this system'"'"'s equivalents"'

# --- run.sh ------------------------------------------------------------------------------------

machine engine-only 1000 cmake g++ make
run run.sh
check "run.sh without GoogleTest or -m32: builds and starts only brenlow_x64a, in the caller's folder" '[ $rc = 0 ] &&
    grep -q -- "-S $M/repo -B $M/repo/build-run .*-DBRENLOW_TESTS=OFF" "$M/state/cmake.log" &&
    [ "$(grep -c -- --build "$M/state/cmake.log")" = 1 ] && grep -q -- "--target brenlow_x64a$" "$M/state/cmake.log" &&
    [ "$(log started)" = "$M/repo/build-run/brenlow_x64a $M/here" ] && ! grep -q skipped "$M/err"'
run run.sh brenlow_x32
check "run.sh brenlow_x32 without -m32: one line on the skip, then the 64-bit twin" '[ $rc = 0 ] &&
    [ "$(grep -c skipped "$M/err")" = 1 ] &&
    stderr_has "run.sh: 32-bit programs skipped: g++ -m32 cannot build here (not root; as root: apt-get install g++-multilib); starting brenlow_x64 instead" &&
    [ "$(log started | tail -n 1)" = "$M/repo/build-run/brenlow_x64 $M/here" ]'
run run.sh brenlow_x99
check "run.sh with an unknown program: refuses" '[ $rc = 1 ] && [ "$(log started | wc -l)" = 2 ]'

machine run-offline 0 apt offline cmake g++ make
run run.sh brenlow_x32a
check "run.sh brenlow_x32a, root but offline: skips with apt-get's failure as the reason" '[ $rc = 0 ] &&
    [ "$(grep -c skipped "$M/err")" = 1 ] &&
    stderr_has "run.sh: 32-bit programs skipped: g++ -m32 cannot build here (apt-get install failed; as root: apt-get install g++-multilib); starting brenlow_x64a instead" &&
    [ "$(log started)" = "$M/repo/build-run/brenlow_x64a $M/here" ]'

machine run-no-multilib-package 0 apt
echo "E: Unable to locate package g++-multilib" >"$M/state/no-multilib-package"
run run.sh brenlow_x32
check "run.sh brenlow_x32 where g++-multilib has no package: the rest is installed, the 64-bit twin starts" '[ $rc = 0 ] &&
    grep -q "^run.sh: 32-bit programs skipped: g++ -m32 cannot build here (apt-get install failed;" "$M/err" &&
    [ "$(log started)" = "$M/repo/build-run/brenlow_x64 $M/here" ]'

machine run-fresh-user 1000 apt
run run.sh
check "run.sh on a fresh machine, not root: names what one engine needs, starts nothing" '[ $rc = 1 ] &&
    stderr_has "deps.sh: as root run: apt-get install cmake g++ make" && [ -z "$(log started)" ]'

machine run-fresh-root 0 apt
run run.sh brenlow_x32
check "run.sh brenlow_x32 on a fresh root machine: installs the toolchain and starts the 32-bit program" '[ $rc = 0 ] &&
    [ "$(log apt.log)" = "apt-get install -y -q --no-install-recommends cmake g++ make
apt-get install -y -q --no-install-recommends g++-multilib" ] &&
    [ "$(log started)" = "$M/repo/build-run/brenlow_x32 $M/here" ]'

# --- test.sh -----------------------------------------------------------------------------------

machine test-partial 1000 apt cmake g++ make
run test.sh
check "test.sh without GoogleTest and -m32: names both and builds nothing" '[ $rc = 1 ] &&
    stderr_has "deps.sh: the four programs and their tests need GoogleTest, the 32-bit toolchain (g++ -m32)" &&
    stderr_has "deps.sh: as root run: apt-get install libgtest-dev g++-multilib" &&
    ! grep -q -- "-S \." "$M/state/cmake.log"'
run test.sh --sanitize
check "test.sh --sanitize without GoogleTest: names it" '[ $rc = 1 ] &&
    stderr_has "deps.sh: as root run: apt-get install libgtest-dev"'

machine test-full 1000 cmake g++ make gtest multilib
run test.sh
check "test.sh on a complete machine: configures with the tests and runs ctest" '[ $rc = 0 ] &&
    grep -q -- "-B build .*-DBRENLOW_TESTS=ON" "$M/state/cmake.log" && grep -q "^ctest " "$M/state/cmake.log"'

[ $failures = 0 ] && echo "all set-up cases passed"
exit $((failures > 0))
