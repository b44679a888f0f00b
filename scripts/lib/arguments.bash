# Sourced by the scripts: what each answers about its own command line.
# A script sets `usage` (its usage text) before it calls these.

# The script's name as the user typed it.
velunor_script=${velunor_script:-scripts/$(basename "$0")}

velunor_usage() {
  printf '%s\n' "$usage"
}

# An argument the script does not know: one line naming it, the usage,
# exit status 2.
velunor_unknown_argument() {
  printf '%s: unknown argument "%s"\n' "$velunor_script" "$1" >&2
  velunor_usage >&2
  exit 2
}

# Answers --help (the usage, exit 0); any other argument that starts with a
# dash is unknown. For the scripts whose arguments are all their own.
velunor_own_arguments() {
  local argument
  for argument in "$@"; do
    case $argument in
      -h | --help) velunor_usage; exit 0 ;;
      -*) velunor_unknown_argument "$argument" ;;
    esac
  done
}

# The scripts that pass their remaining arguments to CTest: CTest runs the
# whole suite when it does not know an option, so an option it does not list
# in its own help is refused here, before any build. Values (-R regex) pass.
velunor_ctest_arguments() {
  local argument name known
  known=" $(ctest --help | sed -n 's/^  \(-[^=]*\)=.*/\1/p; s/^  \(-[^ =]*\)$/\1/p; s/^  \(-[^ =]*\) .*/\1/p' |
    tr ',' ' ' | tr ' ' '\n' | sed -n 's/\[.*//; /^-/p' | tr '\n' ' ') "
  for argument in "$@"; do
    case $argument in
      -h | --help) velunor_usage; exit 0 ;;
      -j[0-9]*) continue ;;
      -*)
        name=${argument%%=*}
        [[ $known == *" $name "* ]] || velunor_unknown_argument "$argument"
        ;;
    esac
  done
}
