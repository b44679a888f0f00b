# Sourced by scripts/package --check: the package installed as a person
# installs it on a fresh Debian 12, in a minimal bookworm root made with
# debootstrap, with apt resolving its dependencies from the archive. Needs
# `root` (the checkout) and scripts/lib/arguments.bash; run as root.

# The Debian archives this computer's apt reads, one "deb URI SUITE
# COMPONENTS" line each, for bookworm and its updates and security suites
# (one-line lists and deb822 sources alike; disabled files aside).
velunor_apt_archives() {
  local file
  for file in /etc/apt/sources.list /etc/apt/sources.list.d/*.list; do
    [ -f "$file" ] || continue
    awk '$1 == "deb" {
      i = 2
      if ($i ~ /^\[/) { while ($i !~ /\]$/) i++; i++ }
      uri = $i; suite = $(i + 1); components = ""
      for (j = i + 2; j <= NF && $j !~ /^#/; j++) components = components " " $j
      if (suite ~ /^bookworm(-updates|-security)?$/) print "deb " uri " " suite components
    }' "$file"
  done
  for file in /etc/apt/sources.list.d/*.sources; do
    [ -f "$file" ] || continue
    awk '
      function flush(   u, s, uris, suites, nu, ns) {
        if (types ~ /(^| )deb( |$)/ && enabled != "no") {
          nu = split(urisText, uris, " "); ns = split(suitesText, suites, " ")
          for (u = 1; u <= nu; u++)
            for (s = 1; s <= ns; s++)
              if (suites[s] ~ /^bookworm(-updates|-security)?$/) print "deb " uris[u] " " suites[s] " " componentsText
        }
        types = ""; urisText = ""; suitesText = ""; componentsText = ""; enabled = ""
      }
      /^[[:space:]]*#/ { next }
      /^[[:space:]]*$/ { flush(); next }
      /^[A-Za-z-]+:/ {
        key = tolower(substr($0, 1, index($0, ":") - 1)); value = substr($0, index($0, ":") + 1)
        gsub(/^[[:space:]]+|[[:space:]]+$/, "", value)
        if (key == "types") types = value
        else if (key == "uris") urisText = value
        else if (key == "suites") suitesText = value
        else if (key == "components") componentsText = value
        else if (key == "enabled") enabled = tolower(value)
      }
      END { flush() }' "$file"
  done
}

# velunor_fresh_root_check PACKAGE: makes the root under build/release,
# installs PACKAGE there with apt-get, runs `velunor --help` and
# `velunor-service --help` in it, checks that no library of the programs
# is missing and starts velunor there until its setup window shows; removes
# the root whatever happens. Prints apt's summary line, the package's
# Depends and the programs' help.
velunor_fresh_root_check() {
  local package=$1 name archives mirror fresh cache log
  name=$(basename "$package")
  fresh="$root/build/release/debian-root"
  cache="$root/build/debian-cache"
  log="$root/build/release/debian-root.log"
  archives=$(velunor_apt_archives)
  # The archive of bookworm itself is the one debootstrap reads; with none
  # named, debootstrap takes its own default.
  mirror=$(awk '$3 == "bookworm" { print $2; exit }' <<<"$archives")
  if [ -d "$fresh" ]; then
    velunor_fresh_root_remove "$fresh"
  fi
  trap "velunor_fresh_root_remove $(printf '%q' "$fresh")" EXIT
  mkdir -p "$cache/debootstrap" "$cache/apt"
  : >"$log"
  echo "$velunor_script: making a minimal Debian 12 root in build/release/debian-root (debootstrap${mirror:+ from $mirror}; its log: build/release/debian-root.log)"
  if ! debootstrap --variant=minbase --cache-dir="$cache/debootstrap" bookworm "$fresh" ${mirror:+"$mirror"} >>"$log" 2>&1; then
    echo "$velunor_script: debootstrap failed; it said:" >&2
    tail -n 20 "$log" >&2
    exit 1
  fi
  # The archives a Debian 12 installation reads; no service is started
  # inside the root (policy-rc.d), and names resolve as they do here.
  if [ -n "$archives" ]; then
    printf '%s\n' "$archives" >"$fresh/etc/apt/sources.list"
  fi
  printf '#!/bin/sh\nexit 101\n' >"$fresh/usr/sbin/policy-rc.d"
  chmod 755 "$fresh/usr/sbin/policy-rc.d"
  cp -L /etc/resolv.conf "$fresh/etc/resolv.conf"
  mount -t proc proc "$fresh/proc"
  # apt keeps its terminal's log through a pseudo-terminal of its own.
  mount -t devpts devpts "$fresh/dev/pts"
  # What an earlier check downloaded is not downloaded again.
  find "$cache/apt" -maxdepth 1 -name '*.deb' -exec cp -t "$fresh/var/cache/apt/archives" {} +
  cp "$package" "$fresh/root/$name"
  echo "$velunor_script: apt-get install ./$name in the root (its log: build/release/debian-root.log)"
  velunor_fresh_root_apt "$fresh" "$log" "$cache" "./$name" \
    sh -c "cd /root && apt-get update -qq && apt-get install -y ./$name"
  echo "  Depends     $(dpkg-deb -f "$package" Depends)"
  echo "  Recommends  $(dpkg-deb -f "$package" Recommends)"
  local program failures=0 missing
  for program in velunor velunor-service; do
    missing=$(chroot "$fresh" /usr/bin/env -i PATH=/usr/bin:/bin ldd "/usr/bin/$program" | grep 'not found' || true)
    if [ -n "$missing" ]; then
      echo "$velunor_script: $program lacks libraries in the fresh root: $missing" >&2
      failures=$((failures + 1))
    fi
    echo "  \$ $program --help"
    if ! chroot "$fresh" /usr/bin/env -i PATH=/usr/bin:/bin HOME=/root "$program" --help 2>&1 | sed 's/^/    /'; then
      echo "$velunor_script: $program --help failed in the fresh root" >&2
      failures=$((failures + 1))
    fi
  done
  if (( failures > 0 )); then
    exit 1
  fi
  velunor_fresh_root_desktop "$fresh" "$log"
  echo "the package installs with apt-get on a fresh Debian 12 and its programs start there"
  velunor_fresh_root_first_day "$fresh" "$log" "$cache"
}

# The person whose first day it is: an account of their own in the root.
velunor_first_day_person=robin

# velunor_fresh_root_first_day ROOT LOG CACHE: a person's first day with
# the package installed in ROOT. What their desktop has before Velunor
# comes is installed there with apt-get (an X server, here Xvfb; the
# session bus, the accessibility bus, the sound server, the keyring), and
# a new account made with useradd. Then, inside the root as that person,
# velunor-dictation-run --installed: a desktop session of that person's own
# (its notification server among them), the service as its user unit
# starts it, velunor as its menu entry starts it, the setup walked by keys
# and clicks with the code read from the notification, one dictation into
# the test editor, read back. Its report is printed as it comes.
velunor_fresh_root_first_day() {
  local fresh=$1 log=$2 cache=$3 person=$velunor_first_day_person
  local release="$root/build/release" home uid gid file missing
  local run="$release/shell/VelunorApp/velunor-dictation-run"
  local editor="$release/shell/Platform/Linux/velunor-test-editor"
  local speech="$release/service/velunor-service/speech/2.wav"
  local desktop=(xvfb dbus at-spi2-core pulseaudio gnome-keyring libgl1-mesa-dri)
  echo "$velunor_script: a person's first day in the root; their desktop's own programs first: apt-get install ${desktop[*]}"
  velunor_fresh_root_apt "$fresh" "$log" "$cache" "${desktop[*]}" \
    apt-get install -y --no-install-recommends "${desktop[@]}"
  if ! chroot "$fresh" useradd --create-home --shell /bin/bash --user-group "$person" >>"$log" 2>&1; then
    echo "$velunor_script: useradd $person failed in the fresh root (build/release/debian-root.log)" >&2
    exit 1
  fi
  IFS=: read -r uid gid home < <(chroot "$fresh" getent passwd "$person" | cut -d: -f3,4,6)
  echo "  account     $person (uid $uid), home $home, made with useradd"
  # Brought in from this computer, not from the package: the scripted
  # person and the editor it dictates into, at their own paths with the
  # build's libraries they use, the sentence it speaks, and the speech
  # model this computer fetched already (the service would fetch the same
  # from the model hub at its first dictation).
  for file in "$run" "$editor" "$speech" \
    $(ldd "$run" "$editor" | awk -v tree="$root/" 'index($3, tree) == 1 { print $3 }' | sort -u); do
    cp --parents "$file" "$fresh"
  done
  missing=$(chroot "$fresh" /usr/bin/env -i PATH=/usr/bin:/bin ldd "$run" "$editor" | grep 'not found' || true)
  if [ -n "$missing" ]; then
    echo "$velunor_script: the first day's run lacks libraries in the fresh root: $missing" >&2
    exit 1
  fi
  local model="${XDG_CACHE_HOME:-$HOME/.cache}/velunor-service/models/openai--whisper-base.en"
  mkdir -p "$fresh$home/.cache/velunor-service/models"
  cp -r "$model" "$fresh$home/.cache/velunor-service/models/"
  chroot "$fresh" chown -R "$uid:$gid" "$home/.cache"
  # Shared memory for the sound server and its clients, as a system has.
  mkdir -p "$fresh/dev/shm"
  mount -t tmpfs -o mode=1777,nosuid,nodev tmpfs "$fresh/dev/shm"
  echo "  brought in  velunor-dictation-run, velunor-test-editor and their spoken sentence; the speech model openai/whisper-base.en into $home/.cache"
  echo "  \$ velunor-dictation-run --installed   (in the root, as $person)"
  if ! chroot --userspec="$uid:$gid" --groups="$gid" "$fresh" /usr/bin/env -i PATH=/usr/local/bin:/usr/bin:/bin \
    HOME="$home" USER="$person" LOGNAME="$person" SHELL=/bin/bash LANG=C.UTF-8 TMPDIR=/tmp \
    "$run" --installed 2>>"$log" | tee -a "$log" | sed 's/^/    /'; then
    echo "$velunor_script: the first day's dictation failed in the fresh root (above; build/release/debian-root.log)" >&2
    exit 1
  fi
  echo "a person's first day: installed with apt-get, signed in with the code from the notification, one dictation written and read back, as $person"
}

# velunor_fresh_root_apt ROOT LOG CACHE WHAT COMMAND...: runs apt's COMMAND
# in the root, its output in LOG and what it downloaded kept in CACHE;
# prints apt's summary line, or ends the script with apt's last words.
velunor_fresh_root_apt() {
  local fresh=$1 log=$2 cache=$3 what=$4 said status=0
  shift 4
  said=$(chroot "$fresh" /usr/bin/env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin DEBIAN_FRONTEND=noninteractive \
    "$@" 2>&1) || status=$?
  printf '%s\n' "$said" >>"$log"
  find "$fresh/var/cache/apt/archives" -maxdepth 1 -name '*.deb' -exec cp -t "$cache/apt" {} +
  if (( status != 0 )); then
    echo "$velunor_script: apt-get install $what failed in the fresh root; apt said:" >&2
    tail -n 20 <<<"$said" >&2
    exit 1
  fi
  echo "  apt-get     $(grep -E '^[0-9]+ upgraded, [0-9]+ newly installed' <<<"$said")"
}

# The processes the check started: an X server of its own, and velunor's
# session in the root (a process group, its leader's id).
velunor_fresh_xvfb=""
velunor_fresh_session=""

# velunor_fresh_root_desktop ROOT LOG: velunor of the root, with only what
# the package brought along, on an X server of the check's own and a session
# bus of its own inside the root, until its setup window is mapped; then
# ended. Shows that what it needs at run time and no library names (the
# accessibility bus, the keyring, GTK's own files) is installed with it.
velunor_fresh_root_desktop() {
  local fresh=$1 log=$2 display="" waited=0
  local numbers
  numbers=$(mktemp)
  Xvfb -displayfd 3 -nolisten tcp 3>"$numbers" >>"$log" 2>&1 &
  velunor_fresh_xvfb=$!
  # Xvfb writes its display's number once it answers.
  while [ -z "$display" ] && (( waited < 100 )) && kill -0 "$velunor_fresh_xvfb" 2>/dev/null; do
    sleep 0.1
    display=$(head -n 1 "$numbers")
    waited=$((waited + 1))
  done
  rm -f "$numbers"
  if [ -z "$display" ]; then
    echo "$velunor_script: Xvfb did not start (build/release/debian-root.log)" >&2
    exit 1
  fi
  mkdir -p "$fresh/root/home"
  # The root sees this computer's X server through its abstract socket.
  setsid chroot "$fresh" /usr/bin/env -i PATH=/usr/bin:/bin HOME=/root/home DISPLAY=":$display" \
    dbus-run-session -- velunor >>"$log" 2>&1 &
  velunor_fresh_session=$!
  echo "  \$ velunor   (in the root, on Xvfb :$display and a session bus of its own)"
  waited=0
  until DISPLAY=":$display" xwininfo -root -tree 2>/dev/null | grep -q '^ *0x[0-9a-f]* "Velunor"'; do
    if (( waited >= 300 )) || ! kill -0 "$velunor_fresh_session" 2>/dev/null; then
      echo "$velunor_script: velunor of the fresh root showed no setup window; it said:" >&2
      tail -n 20 "$log" >&2
      exit 1
    fi
    sleep 0.1
    waited=$((waited + 1))
  done
  echo "    its setup window is mapped: $(DISPLAY=":$display" xwininfo -root -tree | grep -m 1 '"Velunor"' | sed 's/^ *//')"
  velunor_fresh_end
}

# Ends the processes the check started, the session's whole group first.
velunor_fresh_end() {
  if [ -n "$velunor_fresh_session" ]; then
    local waited=0
    kill -TERM -- "-$velunor_fresh_session" 2>/dev/null || true
    wait "$velunor_fresh_session" 2>/dev/null || true
    # The buses and the keyring it started end with the group, before
    # the root is unmounted.
    while kill -0 -- "-$velunor_fresh_session" 2>/dev/null && (( waited < 50 )); do
      sleep 0.1
      waited=$((waited + 1))
    done
    kill -KILL -- "-$velunor_fresh_session" 2>/dev/null || true
    velunor_fresh_session=""
  fi
  if [ -n "$velunor_fresh_xvfb" ]; then
    kill -TERM "$velunor_fresh_xvfb" 2>/dev/null || true
    wait "$velunor_fresh_xvfb" 2>/dev/null || true
    velunor_fresh_xvfb=""
  fi
}

# Unmounts what the check mounted in the root, then removes it. Refuses to
# remove a root that still has something mounted, rather than reach into it.
velunor_fresh_root_remove() {
  local fresh=$1 mounted
  velunor_fresh_end
  mounted=$(awk -v prefix="$fresh/" 'index($2 "/", prefix) == 1 { print $2 }' /proc/mounts | sort -r)
  if [ -n "$mounted" ]; then
    xargs -r -n 1 umount <<<"$mounted" || true
  fi
  if awk -v prefix="$fresh/" 'index($2 "/", prefix) == 1 { found = 1 } END { exit !found }' /proc/mounts; then
    echo "$velunor_script: $fresh still has something mounted; not removed" >&2
    return 1
  fi
  rm -rf --one-file-system "$fresh"
}
