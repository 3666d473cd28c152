#!/usr/bin/env python3
"""Writes the impulse response the shimmer reverb convolves its feedback loop with:
the_plugin/resources/shimmer_response.wav.

The file: RIFF WAVE, PCM, 2 channels, 44100 Hz, 24 bits, 41,531 frames (about 0.94 s), with the
chunks "JUNK" (28 zero bytes), "fmt ", "LIST" (an empty "INFO" list) and "data": 249,278 bytes.
The shimmer uses the first channel; the second is a decorrelated twin for stereo use.

The response is a small bright room: no direct sound, a cluster of early reflections between 4
and 70 ms, then a diffuse tail of noise whose density builds up over the first 80 ms and decays
in two bands (1.2 s below about 1.8 kHz, 0.8 s above, so each pass through the loop darkens a
little), a gentle air-absorption low-pass, no DC, and a smooth fade over the last 80 ms so the
cut at the end does not click. Peak level -1 dBFS.

Deterministic: a fixed seed drives a generator of our own (xorshift64*), and apart from three
filter and decay constants all arithmetic is plain IEEE double, so the same script writes the
same bytes everywhere. `--check` compares the committed file with what the script would write
(CTest runs it); after changing the model run it without arguments and commit both files.
"""

import math
import os
import struct
import sys

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
OUTPUT = os.path.join(ROOT, "the_plugin", "resources", "shimmer_response.wav")

RATE = 44100
FRAMES = 41531
CHANNELS = 2
SEEDS = (0x5EED5111AE12, 0x5EED5111AE34)

EARLY_TAPS = 16
EARLY_FIRST_S, EARLY_LAST_S = 0.004, 0.070
TAIL_START_S, TAIL_FULL_S = 0.010, 0.080
TAIL_LEVEL = 0.35
RT60_LOW_S, RT60_HIGH_S = 1.2, 0.8
SPLIT_HZ = 1800.0
AIR_HZ = 9000.0
DC_HZ = 20.0
FADE_S = 0.080
PEAK = 10.0 ** (-1.0 / 20.0)


class Xorshift64Star:
    """A 64-bit xorshift* generator: the same numbers on every platform and Python version."""

    MASK = (1 << 64) - 1

    def __init__(self, seed):
        self.state = seed & self.MASK or 1

    def next_u64(self):
        x = self.state
        x ^= x >> 12
        x ^= (x << 25) & self.MASK
        x ^= x >> 27
        self.state = x
        return (x * 0x2545F4914F6CDD1D) & self.MASK

    def uniform(self):
        """0 <= u < 1 with 53 bits."""
        return (self.next_u64() >> 11) * (1.0 / (1 << 53))

    def gauss(self):
        """Near-normal with unit variance: the centred sum of four uniforms, scaled."""
        return (self.uniform() + self.uniform() + self.uniform() + self.uniform() - 2.0) * 1.7320508075688772


def smoothstep(t):
    t = min(max(t, 0.0), 1.0)
    return t * t * (3.0 - 2.0 * t)


def one_pole_coefficient(hz):
    return math.exp(-2.0 * math.pi * hz / RATE)


def decay_per_sample(rt60_s):
    """The factor that falls 60 dB in rt60_s seconds."""
    return 10.0 ** (-3.0 / (rt60_s * RATE))


def channel(seed):
    rng = Xorshift64Star(seed)
    out = [0.0] * FRAMES

    # Early reflections: single taps at random times, louder early, random signs.
    for _ in range(EARLY_TAPS):
        t = EARLY_FIRST_S + (EARLY_LAST_S - EARLY_FIRST_S) * rng.uniform()
        index = int(t * RATE)
        gain = (0.5 + 0.5 * rng.uniform()) * (1.0 - 0.8 * (t - EARLY_FIRST_S) / (EARLY_LAST_S - EARLY_FIRST_S))
        out[index] += gain if rng.uniform() < 0.5 else -gain

    # Diffuse tail: noise split in two bands with their own decay.
    split = one_pole_coefficient(SPLIT_HZ)
    fall_low, fall_high = decay_per_sample(RT60_LOW_S), decay_per_sample(RT60_HIGH_S)
    low_state = 0.0
    env_low = env_high = 1.0
    start, full = int(TAIL_START_S * RATE), int(TAIL_FULL_S * RATE)
    for i in range(FRAMES):
        noise = rng.gauss()
        low_state = (1.0 - split) * noise + split * low_state
        high = noise - low_state
        if i >= start:
            density = smoothstep((i - start) / (full - start))
            out[i] += TAIL_LEVEL * density * (env_low * low_state + env_high * high)
        env_low *= fall_low
        env_high *= fall_high

    # Air absorption, then DC removal.
    air = one_pole_coefficient(AIR_HZ)
    dc = one_pole_coefficient(DC_HZ)
    lp = 0.0
    prev_in = prev_out = 0.0
    for i in range(FRAMES):
        lp = (1.0 - air) * out[i] + air * lp
        hp = lp - prev_in + dc * prev_out
        prev_in, prev_out = lp, hp
        out[i] = hp

    # Fade out over the last FADE_S seconds.
    fade = int(FADE_S * RATE)
    for k in range(fade):
        out[FRAMES - fade + k] *= smoothstep(1.0 - (k + 1) / fade)
    return out


def pcm24(value):
    q = int(round(value * 8388607.0))
    q = min(max(q, -8388608), 8388607)
    return struct.pack("<i", q)[:3]


def chunk(tag, payload):
    return tag + struct.pack("<I", len(payload)) + payload


def wav_bytes():
    channels = [channel(seed) for seed in SEEDS[:CHANNELS]]
    peak = max(abs(v) for c in channels for v in c)
    scale = PEAK / peak
    data = bytearray()
    for i in range(FRAMES):
        for c in channels:
            data += pcm24(c[i] * scale)

    block_align = CHANNELS * 3
    fmt = struct.pack("<HHIIHH", 1, CHANNELS, RATE, RATE * block_align, block_align, 24)
    body = b"WAVE" + chunk(b"JUNK", bytes(28)) + chunk(b"fmt ", fmt) + chunk(b"LIST", b"INFO") + chunk(b"data", bytes(data))
    return b"RIFF" + struct.pack("<I", len(body)) + body


def main(argv):
    content = wav_bytes()
    assert len(content) == 249278, len(content)
    if argv[1:] == ["--check"]:
        with open(OUTPUT, "rb") as f:
            if f.read() != content:
                print("the_plugin/resources/shimmer_response.wav differs from what "
                      "scripts/make_shimmer_response.py writes: run it and commit both", file=sys.stderr)
                return 1
        print("shimmer_response.wav matches its generator")
        return 0
    if argv[1:]:
        print("usage: make_shimmer_response.py [--check]", file=sys.stderr)
        return 2
    with open(OUTPUT + ".tmp", "wb") as f:
        f.write(content)
    os.replace(OUTPUT + ".tmp", OUTPUT)
    print("wrote", OUTPUT)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
