#!/usr/bin/env bash
# Runs a program of the release build beside this one, as its own test:
# exits 77 (skipped) when that build has not made it yet (scripts/test
# builds it before it runs the tests that ask for it).
set -euo pipefail
program=$1
shift
if [ ! -x "$program" ]; then
  echo "no $program: scripts/test builds it (or cmake --build build/release --target $(basename "$program"))"
  exit 77
fi
exec "$program" "$@"
