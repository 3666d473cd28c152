#!/usr/bin/env python3
"""Writes the timbre-prototype table the layer colours are chosen from:
the_plugin/resources/timbre_prototypes.bin.

Layout (little-endian): int32 n, int32 d, then n records of d band values and one hue, all
float32. A record is a mel-band magnitude profile (20 bands up to 22050 Hz) scaled to a peak of
exactly 1.0, and the hue (0 <= hue < 1) that a layer close to that profile is drawn in.

Four records are hand-tuned anchors (a mid-low tone, a dark bass, a bright rich tone and broad
noise); the others are modelled sounds: a peak band, a roll-off below and above it, a few
resonances and a noise floor. Their hues follow from timbre: dark and tonal sounds sit in the
warm reds and oranges, mid-range ones in yellow and green, bright ones in cyan and blue, and the
noisier a sound the further it drifts toward violet and magenta.

The output is deterministic: run it again after changing the model and commit both files.
"""

import math
import os
import random
import struct

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
OUTPUT = os.path.join(ROOT, "the_plugin", "resources", "timbre_prototypes.bin")

NUM_RECORDS = 150
NUM_BANDS = 20
HUE_MAX = 0.9756

# Anchors: index -> (band values, hue).
ANCHORS = {
    0: ([0.147, 1.000, 0.179, 0.059, 0.179, 0.016, 0.040, 0.022, 0.005, 0.001,
         0.001, 0.002, 0.002, 0.000, 0.000, 0.000, 0.000, 0.000, 0.000, 0.000], 0.3333),
    2: ([1.000, 0.250, 0.204, 0.075, 0.028, 0.091, 0.019, 0.027, 0.012, 0.007,
         0.006, 0.005, 0.004, 0.003, 0.002, 0.001, 0.001, 0.001, 0.000, 0.002], 0.0944),
    10: ([0.211, 0.312, 0.393, 0.594, 1.000, 0.724, 0.502, 0.347, 0.472, 0.443,
          0.203, 0.370, 0.191, 0.251, 0.133, 0.147, 0.132, 0.019, 0.007, 0.001], 0.9540),
    66: ([0.884, 0.725, 0.858, 0.726, 0.785, 0.807, 0.774, 0.804, 1.000, 0.997,
          0.725, 0.742, 0.895, 0.878, 0.846, 0.899, 0.917, 0.921, 0.984, 0.907], 0.0000),
}

# How many profiles peak in each band, anchors included.
PEAK_COUNTS = {0: 54, 1: 29, 2: 26, 3: 24, 4: 5, 5: 4, 6: 3, 7: 3, 8: 2}


def peak_band(values):
    return max(range(len(values)), key=lambda b: (values[b], -b))


def peak_plan(rng):
    """The peak band of every record: the anchors' own, the rest shuffled."""
    remaining = dict(PEAK_COUNTS)
    for values, _ in ANCHORS.values():
        remaining[peak_band(values)] -= 1
    pool = [band for band, count in sorted(remaining.items()) for _ in range(count)]
    assert all(count >= 0 for count in remaining.values())
    rng.shuffle(pool)
    plan = []
    for index in range(NUM_RECORDS):
        plan.append(peak_band(ANCHORS[index][0]) if index in ANCHORS else pool.pop())
    assert not pool
    return plan


def modelled_profile(rng, peak):
    """A profile peaking in `peak`: roll-offs in dB per band, resonances, noise floor."""
    rise = rng.uniform(4.0, 18.0)
    fall = rng.uniform(1.5, 14.0)
    floor_db = rng.uniform(-80.0, -6.0) if rng.random() < 0.8 else rng.uniform(-6.0, -1.0)
    levels = []
    for band in range(NUM_BANDS):
        distance = band - peak
        db = rise * distance if distance < 0 else -fall * distance
        levels.append(db)

    for _ in range(rng.randint(0, 3)):
        centre = rng.uniform(peak + 1.0, NUM_BANDS - 1.0)
        width = rng.uniform(0.6, 2.0)
        lift = rng.uniform(3.0, 24.0)
        for band in range(NUM_BANDS):
            levels[band] += lift * math.exp(-0.5 * ((band - centre) / width) ** 2)

    values = []
    for band in range(NUM_BANDS):
        db = max(levels[band], floor_db) + rng.gauss(0.0, 1.5)
        values.append(10.0 ** (db / 20.0))

    # The peak band stays the loudest: everything else keeps below it.
    top = values[peak]
    values = [v / top for v in values]
    values = [1.0 if b == peak else min(v, rng.uniform(0.90, 0.99)) for b, v in enumerate(values)]
    return values


def modelled_hue(rng, values):
    total = sum(values)
    centroid = sum(b * v for b, v in enumerate(values)) / total / (NUM_BANDS - 1)
    mean = total / NUM_BANDS
    geometric = math.exp(sum(math.log(max(v, 1e-6)) for v in values) / NUM_BANDS)
    flatness = geometric / mean
    warm_to_cold = 0.02 + 0.62 * min(1.0, centroid * 2.2)
    hue = warm_to_cold + 0.3 * flatness + rng.uniform(-0.03, 0.03)
    return min(HUE_MAX, max(0.0, hue))


def make_records():
    rng = random.Random(20240611)
    plan = peak_plan(rng)
    records = []
    for index in range(NUM_RECORDS):
        if index in ANCHORS:
            values, hue = ANCHORS[index]
        else:
            values = modelled_profile(rng, plan[index])
            hue = modelled_hue(rng, values)
        records.append((list(values), round(hue, 4)))

    # The hue range runs up to HUE_MAX: the record that lies nearest to it is set there.
    nearest = max((i for i in range(NUM_RECORDS) if i not in ANCHORS), key=lambda i: records[i][1])
    records[nearest] = (records[nearest][0], HUE_MAX)
    return records


def check(records):
    assert len(records) == NUM_RECORDS
    counts = {}
    for values, hue in records:
        assert len(values) == NUM_BANDS
        assert max(values) == 1.0 and all(v >= 0.0 for v in values)
        assert 0.0 <= hue <= HUE_MAX
        band = peak_band(values)
        counts[band] = counts.get(band, 0) + 1
    assert counts == PEAK_COUNTS, counts


def main():
    records = make_records()
    check(records)
    data = struct.pack("<ii", NUM_RECORDS, NUM_BANDS)
    for values, hue in records:
        data += struct.pack("<%df" % (NUM_BANDS + 1), *values, hue)
    assert len(data) == 8 + NUM_RECORDS * (NUM_BANDS + 1) * 4 == 12608
    os.makedirs(os.path.dirname(OUTPUT), exist_ok=True)
    with open(OUTPUT, "wb") as out:
        out.write(data)
    print("wrote", OUTPUT, len(data), "bytes")


if __name__ == "__main__":
    main()
