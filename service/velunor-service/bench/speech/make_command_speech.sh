#!/bin/sh
# Sentences (the dictations that use spoken commands, or those near them), in
# Festival's voice and in Piper's (the benchmarks' environment has Piper
# once their speech is made), into OUT_DIR/<voice>/<n>.wav.
#   make_command_speech.sh VENV SENTENCES OUT_DIR
set -eu
here=$(cd "$(dirname "$0")" && pwd)
venv=$1 sentences=$2 out=$3
if [ ! -f "$out/festival/$(grep -c . "$sentences").wav" ]; then
  "$here/../../tests/speech/make_speech.sh" "$sentences" "$out/festival"
fi
"$venv/bin/python" "$here/make_piper_speech.py" "$sentences" "$out" en_US-ljspeech-medium en_US-john-medium en_GB-cori-high
touch "$out/made"
