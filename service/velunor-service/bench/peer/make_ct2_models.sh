#!/bin/sh
# The recognition benchmark's peer: CTranslate2's Whisper (faster-whisper)
# in a virtual environment of its own (its converter wants a newer
# transformers than the reference's), and the benchmark's checkpoints
# converted to its int8 form.
#   make_ct2_models.sh VENV MODELS_FILE OUT_DIR NAME...
# MODELS_FILE holds "name folder" lines (the hub's checkpoints); OUT_DIR/models
# gets the same for the converted ones.
set -eu
venv=$1 models=$2 out=$3
shift 3
if ! [ -x "$venv/bin/python" ] || ! "$venv/bin/python" -c "import faster_whisper, ctranslate2, transformers" 2>/dev/null; then
  /usr/bin/python3 -m venv --system-site-packages "$venv"
  "$venv/bin/pip" install --quiet --disable-pip-version-check "ctranslate2==4.5.0" "transformers==4.46.3" \
    "faster-whisper==1.1.0"
fi
mkdir -p "$out"
: > "$out/models.new"
for name in "$@"; do
  folder=$(awk -v name="$name" '$1 == name { print $2 }' "$models")
  [ -n "$folder" ] || continue
  if [ ! -f "$out/$name/model.bin" ]; then
    "$venv/bin/ct2-transformers-converter" --model "$folder" --output_dir "$out/$name" --quantization int8 \
      --copy_files tokenizer.json preprocessor_config.json --force > /dev/null
  fi
  echo "$name $out/$name" >> "$out/models.new"
done
mv "$out/models.new" "$out/models"
