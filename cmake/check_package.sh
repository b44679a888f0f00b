#!/usr/bin/env bash
# The Debian package that scripts/package made, unpacked into a throwaway
# root: its files are where an installation keeps them, its programs start
# from there with the core library found through their own run path, and
# every package it depends on is a Debian package. With --lintian, what
# Debian's own checker says of it instead: an error fails, each warning is
# listed. Exits 77 (skipped) when the folder holds no package.
set -euo pipefail
folder=$1
package=$(ls -t "$folder"/velunor_*.deb 2>/dev/null | head -n 1 || true)
if [ -z "$package" ]; then
  echo "no package in $folder: scripts/package makes one"
  exit 77
fi
if [ "${2:-}" = --lintian ]; then
  echo "lintian $package"
  set +e
  said=$(lintian --fail-on error "$package" 2>&1)
  status=$?
  set -e
  [ -z "$said" ] || printf '%s\n' "$said"
  echo "lintian: $(grep -c '^E: ' <<<"$said" || true) errors, $(grep -c '^W: ' <<<"$said" || true) warnings"
  # Non-zero also when lintian could not read the package.
  exit "$status"
fi
echo "checking $package"
root=$(mktemp -d)
trap 'rm -rf "$root"' EXIT
failures=0
fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}

dpkg -x "$package" "$root"

for file in usr/bin/velunor usr/bin/velunor-service; do
  [ -x "$root/$file" ] || fail "$file is not an executable of the package"
done
[ -n "$(ls "$root"/usr/lib/velunor/libvelunor_core.so* 2>/dev/null)" ] || fail "no core library in usr/lib/velunor"
entry=$root/usr/share/applications/org.velunor.Velunor.desktop
for line in 'Exec=velunor' 'Icon=velunor' 'X-GNOME-Autostart-enabled=false'; do
  grep -qx "$line" "$entry" 2>/dev/null || fail "the desktop entry lacks $line"
done
for size in 16 22 24 32 48 64 128 256; do
  icon=$root/usr/share/icons/hicolor/${size}x${size}/apps/velunor.png
  file -b "$icon" 2>/dev/null | grep -q "^PNG image data, $size x $size," || fail "no ${size}x${size} PNG icon"
done
[ "$(head -n 1 "$root/usr/share/velunor/velunor.info" 2>/dev/null)" = "velunor-defaults 1" ] ||
  fail "no default configuration in usr/share/velunor/velunor.info"
for document in usr/share/doc/velunor/copyright usr/share/doc/velunor/changelog.gz \
  usr/share/man/man1/velunor.1.gz usr/share/man/man1/velunor-service.1.gz; do
  [ -s "$root/$document" ] || fail "the package has no $document"
done
zcat "$root/usr/share/man/man1/velunor.1.gz" 2>/dev/null | grep -q 'simulated desktop' ||
  fail "the manual page of velunor is not its --help"
for line in 'GenericName=Dictation' 'Keywords=dictation;speech;voice;talk;type;microphone;'; do
  grep -qx "$line" "$entry" 2>/dev/null || fail "the desktop entry lacks $line"
done
if dpkg-deb -I "$package" postinst 2>/dev/null | grep -q ldconfig; then
  fail "the package's scripts call ldconfig for its own library folder"
fi
dpkg-deb -I "$package" postinst 2>/dev/null | grep -q 'deb-systemd-helper --user enable velunor-service.service' ||
  fail "the package does not enable the service's user unit"
grep -qx 'ExecStart=/usr/bin/velunor-service' "$root/usr/lib/systemd/user/velunor-service.service" 2>/dev/null ||
  fail "the service's user unit does not start /usr/bin/velunor-service"

# The programs run from the root alone: no library path, and the core
# library the loader takes is the root's.
for program in velunor velunor-service; do
  if ! said=$(env -u LD_LIBRARY_PATH "$root/usr/bin/$program" --help 2>&1); then
    fail "$program --help failed: $said"
  elif ! grep -qi "^usage: $program" <<<"$said"; then
    fail "$program --help said: $said"
  fi
done
core=$(env -u LD_LIBRARY_PATH ldd "$root/usr/bin/velunor" | awk '/libvelunor_core/ { print ($3 == "not" ? "" : $3) }')
[ -z "$core" ] || core=$(realpath -m "$core")
case $core in
  "$root"/usr/lib/velunor/*) ;;
  *) fail "velunor loads its core library from ${core:-nowhere}" ;;
esac

# Every name among the dependencies is a package Debian has.
for field in Depends Recommends; do
  value=$(dpkg-deb -f "$package" "$field")
  [ "$field" = Recommends ] || [ -n "$value" ] || fail "the package names no dependencies"
  IFS=',|' read -ra alternatives <<<"$value"
  for alternative in "${alternatives[@]}"; do
    name=$(sed -E 's/\(.*\)//; s/:any$//; s/[[:space:]]//g' <<<"$alternative")
    [ -n "$name" ] || continue
    if ! [[ $name =~ ^[a-z0-9][a-z0-9+.-]+$ ]]; then
      fail "$field names \"$alternative\", which is no package name"
    elif ! dpkg-query -W "$name" >/dev/null 2>&1 && ! apt-cache show "$name" >/dev/null 2>&1; then
      fail "$field names $name, which Debian does not have"
    fi
  done
done
echo "Depends: $(dpkg-deb -f "$package" Depends)"
if (( failures > 0 )); then
  exit 1
fi
echo "the package installs into a root of its own and starts from there"
