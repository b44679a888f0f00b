#!/usr/bin/env bash
# What Debian's own checker says of the package scripts/package made: an
# error fails, each warning is listed. Exits 77 (skipped) when the folder
# holds no package.
set -euo pipefail
folder=$1
package=$(ls -t "$folder"/velunor_*.deb 2>/dev/null | head -n 1 || true)
if [ -z "$package" ]; then
  echo "no package in $folder: scripts/package makes one"
  exit 77
fi
echo "lintian $package"
set +e
said=$(lintian --fail-on error "$package" 2>&1)
status=$?
set -e
[ -z "$said" ] || printf '%s\n' "$said"
errors=$(grep -c '^E: ' <<<"$said" || true)
warnings=$(grep -c '^W: ' <<<"$said" || true)
echo "lintian: $errors errors, $warnings warnings"
# lintian's status is also non-zero when it could not check the package.
exit "$status"
