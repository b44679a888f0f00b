#!/usr/bin/env python3
"""Transcribes WAV files with CTranslate2's Whisper (faster-whisper) and
prints, for each, the milliseconds of its fastest run and its text, for the
recognition benchmark to set beside the service's own engine.

    ct2_transcribe.py MODEL_DIR COMPUTE_TYPE THREADS RUNS [--beam=N] [--cpu] WAV [WAV ...]

Greedy decoding of English without timestamps, no voice activity filter,
no fallback to sampling: the same search as the service's greedy pass; with
--beam=N, a beam of N and the peer's own temperature fallback. One line per
file: "milliseconds<TAB>text", or with --cpu "milliseconds<TAB>processor
milliseconds<TAB>text", the process's processor time (every thread's) over
that fastest run.
"""

import sys
import time
import wave

import numpy as np
from faster_whisper import WhisperModel


def main() -> None:
    folder, compute_type, threads, runs = sys.argv[1], sys.argv[2], int(sys.argv[3]), int(sys.argv[4])
    files = sys.argv[5:]
    beam = 1
    if files and files[0].startswith("--beam="):
        beam = int(files[0].split("=", 1)[1])
        files = files[1:]
    cpu = bool(files) and files[0] == "--cpu"
    if cpu:
        files = files[1:]
    model = WhisperModel(folder, device="cpu", compute_type=compute_type, cpu_threads=threads, num_workers=1)
    audio = []
    for path in files:
        with wave.open(path) as file:
            samples = np.frombuffer(file.readframes(file.getnframes()), dtype="<i2")
        audio.append(samples.astype(np.float32) / 32768.0)

    def transcribe(samples):
        if beam > 1:
            segments, _ = model.transcribe(samples, language="en", beam_size=beam,
                                           without_timestamps=True, vad_filter=False,
                                           condition_on_previous_text=False)
        else:
            segments, _ = model.transcribe(samples, language="en", beam_size=1, temperature=0.0,
                                           without_timestamps=True, vad_filter=False,
                                           condition_on_previous_text=False)
        return " ".join(segment.text.strip() for segment in segments)

    transcribe(audio[0])
    for samples in audio:
        best, best_cpu, text = float("inf"), 0.0, ""
        for _ in range(runs):
            began, began_cpu = time.perf_counter(), time.process_time()
            text = transcribe(samples)
            took = (time.perf_counter() - began) * 1000.0
            if took < best:
                best, best_cpu = took, (time.process_time() - began_cpu) * 1000.0
        print(f"{best:.3f}\t{best_cpu:.3f}\t{text}" if cpu else f"{best:.3f}\t{text}", flush=True)


if __name__ == "__main__":
    main()
