#!/usr/bin/env bash
# The speech model of the release tests' dictations, made ready once for the
# whole test run: fetched into the person's cache unless it is there already
# (the dictations' services then find it there, none fetching its own), and
# linked into SHARED_CACHE, a cache that a user who is not root may read, for
# the dictation run as such a user (whose home is a fresh folder).
#   release_speech_model.sh SERVICE SHARED_CACHE
set -euo pipefail
service=$1 shared=$2
if [ ! -x "$service" ]; then
  echo "no $service: scripts/test builds it (or cmake --build build/release --target velunor-service)"
  exit 77
fi
cache=${XDG_CACHE_HOME:-}
[[ $cache == /* ]] || cache="$HOME/.cache"
model="$cache/velunor-service/models/openai--whisper-base.en"
for file in config.json generation_config.json vocab.json merges.txt added_tokens.json model.safetensors; do
  if [ ! -f "$model/$file" ]; then
    "$service" --fetch-model openai/whisper-base.en
    break
  fi
done
mkdir -p "$shared/velunor-service/models"
rm -rf "$shared/velunor-service/models/openai--whisper-base.en.new"
# Hard links where the two caches share a file system, a copy elsewhere.
cp -rl "$model" "$shared/velunor-service/models/openai--whisper-base.en.new" 2>/dev/null ||
  cp -r "$model" "$shared/velunor-service/models/openai--whisper-base.en.new"
rm -rf "$shared/velunor-service/models/openai--whisper-base.en"
mv "$shared/velunor-service/models/openai--whisper-base.en.new" "$shared/velunor-service/models/openai--whisper-base.en"
chmod -R a+rX "$shared"
echo "the speech model for the release dictations: $model, and for a user who is not root $shared"
