# Sourced by the scripts that build: configure a preset's folder, then build
# it with as many jobs as the free memory holds (scripts/build-jobs), saying
# first what a cold build will take, and in one sentence what went wrong
# when a compiler was killed. Needs `root` (the checkout) and
# scripts/lib/arguments.bash.

# A shared compiler cache keyed relative to the checkout, so a clone in
# another folder (as CI makes) reuses what a developer's run already
# compiled; pch_defines lets it cache the units that read the sanitizer
# build's shared precompiled header.
export CCACHE_BASEDIR="$root"
export CCACHE_NOHASHDIR=true
export CCACHE_SLOPPINESS=pch_defines,time_macros,include_file_mtime,include_file_ctime
export velunor_script

# The compiler a preset names (the system's c++ when it names none).
velunor_preset_compiler() {
  local named
  named=$(python3 -c 'import json, sys
presets = {p["name"]: p for p in json.load(open(sys.argv[1]))["configurePresets"]}
print(presets[sys.argv[2]].get("cacheVariables", {}).get("CMAKE_CXX_COMPILER", ""))' \
    "$root/CMakePresets.json" "$1")
  echo "${named:-${CXX:-c++}}"
}

# The file a compiler's name or path comes to once every link is followed.
velunor_resolved() {
  readlink -f "$(command -v "$1" || echo "$1")"
}

# velunor_configure PRESET [cmake options...]: configures build/PRESET,
# quietly. A folder made by another compiler or for another checkout, or a
# failed configure, ends the script with one line that says what to do.
velunor_configure() {
  local preset=$1 folder="build/$1" cache made_by made_for wanted log
  shift
  cache="$root/$folder/CMakeCache.txt"
  if [ -f "$cache" ]; then
    made_for=$(sed -n 's/^CMAKE_HOME_DIRECTORY:INTERNAL=//p' "$cache")
    if [ -n "$made_for" ] && [ "$(readlink -f "$made_for")" != "$(readlink -f "$root")" ]; then
      echo "$velunor_script: $folder was made for another checkout ($made_for): remove it (rm -rf $folder) and run again" >&2
      exit 1
    fi
    made_by=$(sed -n 's/^CMAKE_CXX_COMPILER:[A-Z]*=//p' "$cache")
    wanted=$(velunor_preset_compiler "$preset")
    if [ -n "$made_by" ] && [ "$(velunor_resolved "$made_by")" != "$(velunor_resolved "$wanted")" ]; then
      echo "$velunor_script: $folder was made by another compiler ($made_by, this configuration uses $wanted): remove it (rm -rf $folder) and run again" >&2
      exit 1
    fi
  fi
  log=$(mktemp)
  if ! (cd "$root" && cmake --preset "$preset" "$@") >"$log" 2>&1; then
    echo "$velunor_script: configuring $folder failed; CMake said:" >&2
    grep -A8 -m3 'CMake Error' "$log" >&2 || tail -n 20 "$log" >&2
    rm -f "$log"
    exit 1
  fi
  rm -f "$log"
}

# One line before a build that has much to do: what it builds, roughly how
# long it takes on this machine's cores with that many jobs, and how much
# memory it may take (scripts/lib/unit-costs).
velunor_cold_notice() {
  local preset=$1 jobs=$2 what=$3 folder="$root/build/$1" steps done_steps unit_mib step_cpu cores parallel minutes
  local targets=()
  shift 3
  while [ $# -gt 0 ]; do
    if [ "$1" = --target ]; then
      shift
      while [ $# -gt 0 ] && [[ $1 != -* ]]; do targets+=("$1"); shift; done
    else
      shift
    fi
  done
  # Ninja's dry run stops at the manifest's own check, so the steps are
  # the commands the targets need less those the folder's log has run.
  steps=$(ninja -C "$folder" -t commands "${targets[@]}" 2>/dev/null | wc -l)
  done_steps=$(grep -vc '^#' "$folder/.ninja_log" 2>/dev/null || true)
  steps=$(( steps - ${done_steps:-0} ))
  if (( steps < 40 )); then return; fi
  read -r unit_mib step_cpu < <(awk -v p="$preset" '$1 == p { print $2, $3 }' "$root/scripts/lib/unit-costs")
  cores=$(nproc)
  parallel=$(( jobs < cores ? jobs : cores ))
  minutes=$(( (steps * step_cpu / parallel + 59) / 60 ))
  echo "$velunor_script: building $what (build/$preset, $steps steps): about $minutes min on $cores cores with $jobs jobs when the compiler cache is empty, up to $(( (jobs * unit_mib + 512) / 1024 )) GB of memory (CMAKE_BUILD_PARALLEL_LEVEL sets the jobs)"
}

# velunor_build PRESET WHAT [--target T...]: builds build/PRESET. WHAT tells
# the user what it is ("the application", "every test"). Ninja's progress
# shows as usual; a compiler killed by the system (most often for want of
# memory) ends the script with the fix in one sentence.
velunor_build() {
  local preset=$1 what=$2 jobs log status
  shift 2
  jobs=$("$root/scripts/build-jobs" "$preset") || exit 1
  velunor_cold_notice "$preset" "$jobs" "$what" "$@"
  log=$(mktemp)
  set +e
  if [ -t 1 ]; then
    # A terminal keeps Ninja's one-line progress; `script` records it too.
    script -qefc "$(printf '%q ' cmake --build "$root/build/$preset" -j "$jobs" "$@")" "$log"
  else
    cmake --build "$root/build/$preset" -j "$jobs" "$@" 2>&1 | tee "$log"
  fi
  status=${PIPESTATUS[0]}
  set -e
  if (( status != 0 )) && grep -qE 'Killed signal terminated program|terminated with signal 9|unable to execute command: Killed|signal 9 \[Killed\]' "$log"; then
    rm -f "$log"
    echo "$velunor_script: a compiler was killed, most likely because $jobs jobs at once needed more memory than was free; run again with fewer, e.g. CMAKE_BUILD_PARALLEL_LEVEL=$(( jobs > 2 ? jobs / 2 : 1 )) $velunor_script" >&2
    exit 1
  fi
  rm -f "$log"
  if (( status != 0 )); then
    echo "$velunor_script: the build of build/$preset failed (above)" >&2
    exit "$status"
  fi
}

# The release configuration as the package installs it (under /usr), and the
# targets its installation takes; scripts/package and scripts/test build them
# alike, so either reuses what the other built.
velunor_package_options=(-DCMAKE_INSTALL_PREFIX=/usr)
velunor_package_targets=(velunor velunor-service velunor_core velunor_desktop_data)

# velunor_pack: packs build/release's installation (its targets built) as a
# Debian package with CPack and sets `package` to its path; a failure ends
# the script with what CPack said.
velunor_pack() {
  local log
  rm -f "$root"/build/release/velunor_*.deb
  log=$(mktemp)
  if ! (cd "$root/build/release" && cpack -G DEB) >"$log" 2>&1; then
    echo "$velunor_script: cpack failed; it said:" >&2
    tail -n 20 "$log" >&2
    rm -f "$log"
    exit 1
  fi
  rm -f "$log"
  package=$(ls "$root"/build/release/velunor_*.deb)
}

# velunor_fetch_speech_model: the service recognises with its speech model,
# kept in the person's cache once fetched (by build/release's service, built
# first); the first run fetches it, and says so first. The run command and
# the test command's dictations find it there, so it is fetched once.
velunor_fetch_speech_model() {
  local cache=${XDG_CACHE_HOME:-} model file
  [[ $cache == /* ]] || cache="$HOME/.cache"
  model="$cache/velunor-service/models/openai--whisper-base.en"
  for file in config.json generation_config.json vocab.json merges.txt added_tokens.json model.safetensors; do
    if [ ! -f "$model/$file" ]; then
      echo "$velunor_script: the first time, velunor-service fetches its speech model openai/whisper-base.en from the model hub (about 290 MB) into $model; later runs find it there"
      "$root/build/release/service/velunor-service/velunor-service" --fetch-model openai/whisper-base.en
      break
    fi
  done
}
