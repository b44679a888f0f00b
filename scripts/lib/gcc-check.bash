# Sourced by scripts/test (unless VELUNOR_GCC_CHECK=0): GCC 12, Debian's
# own compiler, reads every unit of the product (its libraries and
# programs, as a folder configured with GCC builds them: `cmake -B build &&
# cmake --build build`), so that a packager's or a newcomer's build stays
# free of warnings as the presets' Clang builds are. What GCC finds there
# that Clang does not is its front end's own warnings on the tree's code
# (locals that shadow locals, an else that may belong to another if, a
# designated initialiser that leaves a member out): the units are only
# checked (-fsyntax-only: every warning of the language's rules and none of
# the optimiser's), nothing is linked; the headers every unit shares are
# read from one precompiled header, made once. The tests and benchmarks are Clang's
# alone (a folder configured with GCC leaves them out): a unit's cost is
# mostly the headers it reads, which a test unit adds the test framework
# and the generated types to: the whole tree's check took 1,616 CPU
# seconds, a unit of the boundary's value tests 2.8 GB; the product's took
# 610, its largest unit 1.8 GB. The boundary's generated code is read on
# the generator's sample family, every kind and shape it writes, not on
# the production families (core/velunor-ffi/CMakeLists.txt says why).
# The few sources cmake/gcc-check/optimised lists are compiled to code at
# -O2 instead, each apart: GCC's optimiser reports faults of its own
# (a false one on coroutine frames broke a distribution's optimised build),
# which the optimised builds' options must drop; a GCC 12 build of every
# product target with -DCMAKE_BUILD_TYPE=Release passes (1,155 CPU
# seconds), the check's optimised sources stand for it.
# Needs `root` (the checkout) and scripts/lib/build.bash.

# velunor_gcc_check [FOLDER [LAUNCHER]]: configures FOLDER (build/gcc-check)
# with GCC 12 and checks every unit of the product there; a warning ends the
# script with GCC's words. LAUNCHER (a CMake list) runs each of the check's
# compiles and links, as scripts/build-cost measures them.
velunor_gcc_check() {
  local folder=${1:-$root/build/gcc-check} launcher=${2:+$2;} jobs log units status
  log=$(mktemp)
  if ! cmake -S "$root" -B "$folder" -G Ninja -DCMAKE_BUILD_TYPE= \
      -DCMAKE_C_COMPILER=gcc-12 -DCMAKE_CXX_COMPILER=g++-12 \
      -DVELUNOR_TESTS=OFF -DVELUNOR_BENCHMARKS=OFF -DVELUNOR_BOUNDARY_SAMPLE_CHECK=ON -DVELUNOR_SHARED_PCH=ON -DVELUNOR_GCC_CHECK_OPTIMISED=ON \
      -DCMAKE_C_COMPILER_LAUNCHER="$launcher$root/cmake/gcc-check/compile" \
      -DCMAKE_CXX_COMPILER_LAUNCHER="$launcher$root/cmake/gcc-check/compile" \
      -DCMAKE_C_LINKER_LAUNCHER="$launcher$root/cmake/gcc-check/link" \
      -DCMAKE_CXX_LINKER_LAUNCHER="$launcher$root/cmake/gcc-check/link" >"$log" 2>&1; then
    echo "$velunor_script: configuring $folder with GCC 12 failed; CMake said:" >&2
    grep -A8 -m3 'CMake Error' "$log" >&2 || tail -n 20 "$log" >&2
    rm -f "$log"
    exit 1
  fi
  jobs=$("$root/scripts/build-jobs" gcc-check) || exit 1
  # Only the units and what they need: the generated sources, and the
  # libraries and programs the targets that generate them link (CMake has a
  # target's own steps wait for those), their units checked and their
  # files left empty.
  # The production families' generated boundary units are left out, the
  # sample family's read in their place.
  units=$(ninja -C "$folder" -t targets all | sed -n 's/^\(.*\.o\): .*/\1/p' |
    grep -Ev '/CMakeFiles/velunor_ffi_(converters|shell_half|entries)\.dir/|\.dir/(.*/)?boundary/')
  echo "$velunor_script: GCC 12 checks every unit of the product (${folder#"$root/"}, $(wc -w <<<"$units") units, $jobs at once)"
  set +e
  # Through CMake, as the other builds are, so that what measures a run
  # (scripts/ci-cost) counts the check's compiles as its own.
  # shellcheck disable=SC2086
  cmake --build "$folder" -j "$jobs" -- $units >"$log" 2>&1
  status=$?
  set -e
  if (( status != 0 )); then
    echo "$velunor_script: GCC 12 does not build the product warning-free (${folder#"$root/"}); it said:" >&2
    grep -E -B2 -A6 'error:|FAILED:' "$log" | grep -v '^\[' | head -n 60 >&2
    rm -f "$log"
    exit "$status"
  fi
  rm -f "$log"
}
