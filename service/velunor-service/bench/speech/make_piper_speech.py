#!/usr/bin/env python3
"""Speaks each line of a sentence list with Piper's neural voices.

    make_piper_speech.py SENTENCES OUT_DIR VOICE [VOICE ...]

Each VOICE (e.g. en_US-ljspeech-medium) is fetched by name from the
rhasspy/piper-voices repository into the hub's cache; line n of SENTENCES
becomes OUT_DIR/VOICE/n.wav, 16 kHz mono signed 16-bit (resampled by sox).
A voice whose folder already holds every line is left as it is.
"""

import json
import os
import pathlib
import subprocess
import sys
import wave

for variable in ("OMP_NUM_THREADS", "OPENBLAS_NUM_THREADS"):
    os.environ.setdefault(variable, "1")

import onnxruntime
from huggingface_hub import hf_hub_download
from piper import PiperConfig, PiperVoice


def voice_path(name: str) -> str:
    language, speaker, quality = name.split("-")
    folder = f"{language.split('_')[0]}/{language}/{speaker}/{quality}"
    hf_hub_download("rhasspy/piper-voices", f"{folder}/{name}.onnx.json")
    return hf_hub_download("rhasspy/piper-voices", f"{folder}/{name}.onnx")


def load_voice(model: str) -> PiperVoice:
    """The voice on as many threads as the cores this process may run on.
    Left to choose, the runtime starts a thread for every core of the
    machine and pins each to its core, outside the cores the build was
    given (taskset, a CI runner's share); told a number, it pins none. Its
    threads sleep between sentences rather than spin beside the build's
    other jobs."""
    options = onnxruntime.SessionOptions()
    options.intra_op_num_threads = len(os.sched_getaffinity(0))
    options.inter_op_num_threads = 1
    options.add_session_config_entry("session.intra_op.allow_spinning", "0")
    session = onnxruntime.InferenceSession(model, sess_options=options, providers=["CPUExecutionProvider"])
    config = PiperConfig.from_dict(json.loads(pathlib.Path(f"{model}.json").read_text(encoding="utf-8")))
    return PiperVoice(session=session, config=config)


def main() -> None:
    sentences = [line for line in pathlib.Path(sys.argv[1]).read_text().splitlines() if line.strip()]
    out = pathlib.Path(sys.argv[2])
    for name in sys.argv[3:]:
        folder = out / name
        if all((folder / f"{n}.wav").exists() for n in range(1, len(sentences) + 1)):
            continue
        folder.mkdir(parents=True, exist_ok=True)
        voice = load_voice(voice_path(name))
        for n, sentence in enumerate(sentences, start=1):
            raw = folder / f"{n}.raw.wav"
            with wave.open(str(raw), "wb") as audio:
                voice.synthesize_wav(sentence, audio)
            # Without sox's dither, which is random noise of its own.
            subprocess.run(["sox", "-D", str(raw), "-r", "16000", "-c", "1", "-b", "16", "-e", "signed-integer",
                            str(folder / f"{n}.wav")], check=True)
            raw.unlink()


if __name__ == "__main__":
    main()
