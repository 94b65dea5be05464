#!/usr/bin/env bash
# Installs what the build needs beyond a fresh machine: the 32-bit C++ runtime for the -m32 programs.
set -euo pipefail

can_build_32() {
    local dir
    dir=$(mktemp -d)
    echo 'int main(){return 0;}' > "$dir/t.cpp"
    g++ -m32 "$dir/t.cpp" -o "$dir/t" >/dev/null 2>&1
    local rc=$?
    rm -rf "$dir"
    return $rc
}

if can_build_32; then exit 0; fi
if [ "$(id -u)" = 0 ] && command -v apt-get >/dev/null; then
    echo "installing g++-multilib for the 32-bit programs..."
    export DEBIAN_FRONTEND=noninteractive
    apt-get install -y -q g++-multilib >/dev/null 2>&1 || { apt-get update -q >/dev/null && apt-get install -y -q g++-multilib >/dev/null; }
    can_build_32 && exit 0
fi
echo "The 32-bit programs need g++-multilib: run 'sudo apt-get install g++-multilib' and try again." >&2
exit 1
