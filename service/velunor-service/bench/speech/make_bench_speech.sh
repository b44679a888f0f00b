#!/bin/sh
# The benchmarks' speech: the dictation corpus, and the sentences with a
# user's own words (into OUT_DIR/user_words), in Festival's voice and in
# Piper's neural voices (fetched from the hub into its cache), and the
# speech models' folders, fetched by name.
#   make_bench_speech.sh VENV SENTENCES WORD_SENTENCES OUT_DIR MODELS_FILE MODEL...
set -eu
here=$(cd "$(dirname "$0")" && pwd)
venv=$1 sentences=$2 word_sentences=$3 out=$4 models=$5
shift 5
"$here/../../tests/whisper/make_venv.sh" "$venv"
"$venv/bin/python" -c "import piper" 2>/dev/null || "$venv/bin/pip" install --quiet --disable-pip-version-check "piper-tts==1.8.0"
if [ ! -f "$out/festival/$(grep -c . "$sentences").wav" ]; then
  "$here/../../tests/speech/make_speech.sh" "$sentences" "$out/festival"
fi
"$venv/bin/python" "$here/make_piper_speech.py" "$sentences" "$out" en_US-ljspeech-medium en_US-john-medium en_GB-cori-high
# A voice no test listens to, for the word error rates alone: Festival's
# older diphone voice, kal.
if [ ! -f "$out/festival_kal/$(grep -c . "$sentences").wav" ]; then
  "$here/../../tests/speech/make_speech.sh" "$sentences" "$out/festival_kal" kal_diphone
fi
if [ ! -f "$out/user_words/festival/$(grep -c . "$word_sentences").wav" ]; then
  "$here/../../tests/speech/make_speech.sh" "$word_sentences" "$out/user_words/festival"
fi
"$venv/bin/python" "$here/make_piper_speech.py" "$word_sentences" "$out/user_words" en_US-ljspeech-medium en_US-john-medium en_GB-cori-high
: > "$models.new"
for model in "$@"; do
  folder=$("$venv/bin/python" -c "import sys
from huggingface_hub import snapshot_download
print(snapshot_download(sys.argv[1], allow_patterns=['*.json', 'merges.txt', 'model.safetensors']))" "$model" 2>/dev/null)
  echo "${model#openai/} $folder" >> "$models.new"
done
mv "$models.new" "$models"
