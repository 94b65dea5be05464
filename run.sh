#!/usr/bin/env bash
# Builds the four programs and starts the 64-bit analysis build; type UCI commands ("uci", "quit").
set -euo pipefail
cd "$(dirname "$0")"
scripts/build.sh build >&2
exec build/brenlow_x64a
