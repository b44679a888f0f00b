#!/bin/sh
# Makes the speech model's reference transcripts for the conformance test:
# the test tools' virtual environment (once), then the reference
# implementation's features and tokens of the utterances given.
#   make_reference.sh VENV MODEL SPEECH_DIR OUT_DIR N...
set -eu
here=$(cd "$(dirname "$0")" && pwd)
venv=$1
shift
"$here/make_venv.sh" "$venv"
"$venv/bin/python" "$here/reference.py" "$@"
