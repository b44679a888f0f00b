#!/bin/sh
# Speaks each line of the sentence list with Festival's HTS voice (or the
# Festival voice named third, e.g. kal_diphone) into <folder>/<n>.wav,
# 16 kHz mono signed 16-bit, n counted from 1.
set -eu
sentences=$1
folder=$2
voice=${3:-cmu_us_slt_arctic_hts}
mkdir -p "$folder"
n=0
while IFS= read -r line; do
  n=$((n + 1))
  printf '%s\n' "$line" | text2wave -eval "(voice_$voice)" -o "$folder/$n.raw.wav"
  # Without dither (sox's is random noise): the same sentence is the same
  # samples in every build, so a test near a decision of the model's
  # decides it alike in each.
  sox -D "$folder/$n.raw.wav" -r 16000 -c 1 -b 16 -e signed-integer "$folder/$n.wav"
  rm -f "$folder/$n.raw.wav"
done < "$sentences"
