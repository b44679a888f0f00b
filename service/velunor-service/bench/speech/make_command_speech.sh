#!/bin/sh
# Sentences (the dictations that use spoken commands, or those near them), in
# Festival's voice and in Piper's (the benchmarks' environment has Piper
# once their speech is made), into OUT_DIR/<voice>/<n>.wav. With "pieces",
# each sentence also cut before each spoken command and each piece spoken
# on its own (OUT_DIR/pieces/<voice>/<m>.wav, the pieces listed in
# OUT_DIR/pieces.txt, how many each sentence has in OUT_DIR/pieces.index),
# for the benchmark to join with the pause a person makes before a command.
#   make_command_speech.sh VENV SENTENCES OUT_DIR [pieces]
set -eu
here=$(cd "$(dirname "$0")" && pwd)
venv=$1 sentences=$2 out=$3
if [ ! -f "$out/festival/$(grep -c . "$sentences").wav" ]; then
  "$here/../../tests/speech/make_speech.sh" "$sentences" "$out/festival"
fi
"$venv/bin/python" "$here/make_piper_speech.py" "$sentences" "$out" en_US-ljspeech-medium en_US-john-medium en_GB-cori-high
if [ "${4:-}" = pieces ]; then
  python3 - "$sentences" "$out/pieces.txt" "$out/pieces.index" <<'SPLIT'
import sys
commands = [c.split() for c in ("comma", "period", "full stop", "question mark", "exclamation mark",
                                "exclamation point", "colon", "semicolon", "new line", "new paragraph")]
pieces, counts = [], []
for line in open(sys.argv[1]).read().splitlines():
    if not line.strip():
        continue
    words, cut, at = line.split(), [[]], 0
    while at < len(words):
        said = next((c for c in commands if [w.lower() for w in words[at:at + len(c)]] == c), None)
        if said and cut[-1]:
            cut.append([])
        take = len(said) if said else 1
        cut[-1].extend(words[at:at + take])
        at += take
    pieces.extend(" ".join(piece) for piece in cut)
    counts.append(str(len(cut)))
open(sys.argv[2], "w").write("\n".join(pieces) + "\n")
open(sys.argv[3], "w").write("\n".join(counts) + "\n")
SPLIT
  if [ ! -f "$out/pieces/festival/$(grep -c . "$out/pieces.txt").wav" ]; then
    "$here/../../tests/speech/make_speech.sh" "$out/pieces.txt" "$out/pieces/festival"
  fi
  "$venv/bin/python" "$here/make_piper_speech.py" "$out/pieces.txt" "$out/pieces" en_US-ljspeech-medium en_US-john-medium en_GB-cori-high
fi
touch "$out/made"
