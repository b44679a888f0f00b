#!/usr/bin/env python3
"""Writes what the speech model's reference implementation makes of test
utterances, for the recogniser's conformance test to compare with.

    reference.py MODEL SPEECH_DIR OUT_DIR N [N ...]

Fetches MODEL (a Hugging Face name) into the hub's cache, then for each
utterance N (SPEECH_DIR/N.wav, 16 kHz mono 16-bit) writes OUT_DIR/N.features
(the log-mel features of its 30 s window, float32, mels x frames),
OUT_DIR/N.tokens (the tokens greedy decoding writes after the transcript's
start, English, no timestamps, the end of text left out) and OUT_DIR/N.text;
OUT_DIR/N.prompted.tokens the same after the previous text in OUT_DIR/prompt
(the words the service tells the recogniser to expect); OUT_DIR/encodings
holds the tokens of a few texts (text, a tab, the ids) and OUT_DIR/model
names the model's local folder.
"""

import os
import pathlib
import sys
import wave

# One thread each: the libraries' idle threads spin, and the test's budget
# is CPU time, not wall time.
for variable in ("OMP_NUM_THREADS", "OPENBLAS_NUM_THREADS", "MKL_NUM_THREADS"):
    os.environ.setdefault(variable, "1")

import numpy as np
import torch
from huggingface_hub import snapshot_download
from transformers import WhisperFeatureExtractor, WhisperForConditionalGeneration, WhisperTokenizer


# Texts a user's words make of a prompt: names, contractions, digits, runs
# of spaces and signs, letters beyond ASCII.
ENCODED = [
    "Velunor, Kubernetes and O'Brien's caf\u00e9 at 3:30 pm",
    " hello world",
    "It's   spaced\tout\nand we'll've gone",
    "na\u00efve r\u00e9sum\u00e9 \u4f60\u597d",
    "mail jo@example.com!! (2024-05-01)",
    "Dr. Nakamura-Smith, PostgreSQL, iOS",
]


# The previous text the service gives the model: the spoken commands its
# planner writes as marks, as the recogniser joins them.
PROMPT = ("comma, period, full stop, question mark, exclamation mark, exclamation point, colon, semicolon, "
          "new line, new paragraph, open quote, close quote.")


def main() -> None:
    name, speech, out = sys.argv[1], pathlib.Path(sys.argv[2]), pathlib.Path(sys.argv[3])
    numbers = sys.argv[4:]
    folder = snapshot_download(name, allow_patterns=["*.json", "merges.txt", "model.safetensors"])
    out.mkdir(parents=True, exist_ok=True)
    torch.set_num_threads(1)
    extractor = WhisperFeatureExtractor.from_pretrained(folder)
    tokenizer = WhisperTokenizer.from_pretrained(folder)
    model = WhisperForConditionalGeneration.from_pretrained(folder).eval()
    config = model.generation_config
    for number in numbers:
        with wave.open(str(speech / f"{number}.wav")) as audio:
            samples = np.frombuffer(audio.readframes(audio.getnframes()), dtype="<i2")
        features = extractor(samples.astype(np.float32) / 32768.0, sampling_rate=16000, return_tensors="pt").input_features
        with torch.inference_mode():
            written = model.generate(features, language="en", task="transcribe", do_sample=False, num_beams=1)[0].tolist()
            prompted = model.generate(features, language="en", task="transcribe", do_sample=False, num_beams=1,
                                      prompt_ids=torch.tensor(tokenizer.get_prompt_ids(PROMPT)))[0].tolist()
        # The transcript's start (start, language, task, no timestamps) is
        # given, not written; so is the previous text before it.
        start = written.index(config.no_timestamps_token_id) + 1
        tokens = [t for t in written[start:] if t != config.eos_token_id]
        start = prompted.index(config.no_timestamps_token_id) + 1
        (out / f"{number}.prompted.tokens").write_text(
            " ".join(str(t) for t in prompted[start:] if t != config.eos_token_id) + "\n")
        features[0].numpy().astype("<f4").tofile(out / f"{number}.features")
        (out / f"{number}.tokens").write_text(" ".join(map(str, tokens)) + "\n")
        (out / f"{number}.text").write_text(tokenizer.decode(tokens, skip_special_tokens=True).strip() + "\n")
    lines = []
    for text in ENCODED:
        ids = tokenizer.encode(text, add_special_tokens=False)
        lines.append(text.encode("unicode_escape").decode("ascii") + "\t" + " ".join(map(str, ids)))
    (out / "encodings").write_text("\n".join(lines) + "\n")
    (out / "prompt").write_text(" " + PROMPT + "\n")
    (out / "model").write_text(folder + "\n")


if __name__ == "__main__":
    main()
