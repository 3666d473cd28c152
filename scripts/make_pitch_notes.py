#!/usr/bin/env python3
"""Writes a set of real instrument notes with known pitch from a General MIDI sound font.

    make_pitch_notes.py SOUNDFONT.sf2 OUT_FOLDER
    make_pitch_notes.py --families SOUNDFONT.sf2 OUT_FOLDER

Reads the sound font's sample headers and the zones of its bank-0 presets (root key, coarse and
fine tune, the sample's pitch correction, loops), and renders for every melodic program a few
keys between 24 and 108, each from a sample played within an octave of its own root: one second
of mono 16-bit audio at 44100 Hz per note. OUT_FOLDER receives the notes as WAV files and
"notes.csv" (file, family, program, key, true pitch in Hz). Programs 112 to 127 (percussive and
sound effects) have no steady pitch and are left out, as are the few melodic programs that do not
sound their key (see NOT_AT_THE_KEY). A second table, "wide_notes.csv", lists chosen keys of
the instruments whose pitch is hardest to hold (see WIDE_NOTES) in the same form, and a third,
"family_notes.csv", keys of sung vowels, struck and plucked idiophones and the piano's top octaves
(see FAMILY_NOTES). With --families only that third table is written: the form for a second
sound font, whose notes the tests score as recordings they were never tuned on. The same sound
font always gives the same files.
"""

import math
import os
import struct
import sys
import wave

OUTPUT_RATE = 44100
NOTE_SECONDS = 1.0
KEYS_PER_PROGRAM = 3
FIRST_KEY, LAST_KEY = 24, 108

FAMILIES = [
    "piano", "chromatic percussion", "organ", "guitar", "bass", "strings", "ensemble", "brass",
    "reed", "pipe", "synth lead", "synth pad", "synth effects", "ethnic",
]

# Generator operators used here.
KEY_RANGE, INSTRUMENT, SAMPLE_ID = 43, 41, 53
COARSE_TUNE, FINE_TUNE, OVERRIDING_ROOT_KEY, SAMPLE_MODES, SCALE_TUNING = 51, 52, 58, 54, 56
START_OFFSET, END_OFFSET, LOOP_START_OFFSET, LOOP_END_OFFSET = 0, 1, 2, 3
START_COARSE, END_COARSE, LOOP_START_COARSE, LOOP_END_COARSE = 4, 12, 45, 50


def chunks(data, offset, end):
    while offset + 8 <= end:
        tag, size = struct.unpack_from("<4sI", data, offset)
        yield tag, offset + 8, size
        offset += 8 + size + (size & 1)


def read_soundfont(path):
    with open(path, "rb") as f:
        data = f.read()
    tag, _, form = struct.unpack_from("<4sI4s", data, 0)
    if tag != b"RIFF" or form != b"sfbk":
        raise SystemExit(f"{path}: not a sound font")

    parts = {}
    for tag, start, size in chunks(data, 12, len(data)):
        if tag == b"LIST":
            kind = data[start:start + 4]
            for sub, sub_start, sub_size in chunks(data, start + 4, start + size):
                parts[(kind, sub)] = data[sub_start:sub_start + sub_size]

    def records(name, fmt):
        raw = parts[(b"pdta", name)]
        step = struct.calcsize(fmt)
        return [struct.unpack_from(fmt, raw, i) for i in range(0, len(raw) - step + 1, step)]

    return {
        "smpl": parts[(b"sdta", b"smpl")],
        "phdr": records(b"phdr", "<20sHHHIII"),
        "pbag": records(b"pbag", "<HH"),
        "pgen": records(b"pgen", "<HH"),
        "inst": records(b"inst", "<20sH"),
        "ibag": records(b"ibag", "<HH"),
        "igen": records(b"igen", "<HH"),
        "shdr": records(b"shdr", "<20sIIIIIBbHH"),
    }


def signed(value):
    return value - 65536 if value >= 32768 else value


def zones(bags, gens, first_bag, end_bag):
    """Each zone as a dict of generator → raw 16-bit amount; a first zone without the closing
    generator is the global zone, returned separately."""
    result = []
    for b in range(first_bag, end_bag):
        g0, g1 = bags[b][0], bags[b + 1][0]
        result.append({op: amount for op, amount in gens[g0:g1]})
    return result


def split_global(zone_list, closing):
    if zone_list and closing not in zone_list[0]:
        return zone_list[0], zone_list[1:]
    return {}, zone_list


def key_range(zone):
    if KEY_RANGE in zone:
        amount = zone[KEY_RANGE]
        return amount & 0xFF, amount >> 8
    return 0, 127


def merged(global_zone, zone):
    out = dict(global_zone)
    out.update(zone)
    return out


def regions(sf, program):
    """(low key, high key, settings) for every sample zone of a bank-0 program."""
    presets = [i for i, p in enumerate(sf["phdr"][:-1]) if p[1] == program and p[2] == 0]
    if not presets:
        return []
    p = presets[0]
    preset_zones = zones(sf["pbag"], sf["pgen"], sf["phdr"][p][3], sf["phdr"][p + 1][3])
    preset_global, preset_zones = split_global(preset_zones, INSTRUMENT)

    out = []
    for pz in preset_zones:
        pz = merged(preset_global, pz)
        if INSTRUMENT not in pz:
            continue
        i = pz[INSTRUMENT]
        inst_zones = zones(sf["ibag"], sf["igen"], sf["inst"][i][1], sf["inst"][i + 1][1])
        inst_global, inst_zones = split_global(inst_zones, SAMPLE_ID)
        plo, phi = key_range(pz)
        for iz in inst_zones:
            iz = merged(inst_global, iz)
            if SAMPLE_ID not in iz:
                continue
            ilo, ihi = key_range(iz)
            lo, hi = max(plo, ilo), min(phi, ihi)
            if lo > hi:
                continue
            # Preset tuning generators add to the instrument's.
            settings = dict(iz)
            for op in (COARSE_TUNE, FINE_TUNE):
                settings[op] = signed(iz.get(op, 0)) + signed(pz.get(op, 0))
            out.append((lo, hi, settings))
    return out


def render(sf, settings, key):
    """One second of the zone's sample played at `key`, and its true pitch in Hz."""
    name, start, end, loop_start, loop_end, rate, original, correction, _, sample_type = sf["shdr"][settings[SAMPLE_ID]]

    def offset(fine, coarse):
        return signed(settings.get(fine, 0)) + 32768 * signed(settings.get(coarse, 0))

    start += offset(START_OFFSET, START_COARSE)
    end += offset(END_OFFSET, END_COARSE)
    loop_start += offset(LOOP_START_OFFSET, LOOP_START_COARSE)
    loop_end += offset(LOOP_END_OFFSET, LOOP_END_COARSE)

    root = root_key(sf, settings)
    coarse, fine = settings[COARSE_TUNE], settings[FINE_TUNE]
    scale = settings.get(SCALE_TUNING, 100)
    looped = settings.get(SAMPLE_MODES, 0) & 1

    cents = (key - root) * scale + coarse * 100 + fine + correction
    step = 2.0 ** (cents / 1200.0) * rate / OUTPUT_RATE
    # A General MIDI font is made to sound every key of a melodic program at the key's own
    # equal-tempered pitch. Its sample headers do not say what a recording really sounds at:
    # fonts tune through root key, coarse and fine tune together (a trumpet sample stored with
    # root 60 and coarse tune -4 is an E4), so the key's pitch is the truth, not the headers'.
    true_hz = 440.0 * 2.0 ** ((key - 69) / 12.0)

    smpl = sf["smpl"]
    def sample_at(i):
        return struct.unpack_from("<h", smpl, 2 * i)[0]

    out = []
    position = float(start)
    count = int(NOTE_SECONDS * OUTPUT_RATE)
    use_loop = looped and start <= loop_start < loop_end <= end
    for _ in range(count):
        if use_loop:
            while position >= loop_end:
                position -= loop_end - loop_start
        elif position >= end - 1:
            break
        i = int(position)
        frac = position - i
        a = sample_at(i)
        b = sample_at(i + 1 if (i + 1 < loop_end or not use_loop) else loop_start)
        out.append(a + (b - a) * frac)
        position += step

    return out, true_hz


def root_key(sf, settings):
    root = settings.get(OVERRIDING_ROOT_KEY, 0xFFFF)
    return sf["shdr"][settings[SAMPLE_ID]][6] if root > 127 else root


def chosen_keys(sf, region_list):
    """Up to KEYS_PER_PROGRAM keys, spread over the keys that a zone plays within an octave of
    its root."""
    # Only the first zone that plays a key: later ones are layers (detuned copies, a fifth above)
    # that sound together with it.
    first_zone = {}
    for lo, hi, settings in region_list:
        root = root_key(sf, settings)
        for key in range(max(lo, FIRST_KEY, root - 12), min(hi, LAST_KEY, root + 12) + 1):
            first_zone.setdefault(key, settings)
    candidates = sorted(first_zone.items(), key=lambda c: c[0])
    if not candidates:
        return []
    picks = []
    n = len(candidates)
    for j in range(KEYS_PER_PROGRAM):
        picks.append(candidates[(2 * j + 1) * n // (2 * KEYS_PER_PROGRAM)])
    seen, unique = set(), []
    for key, settings in picks:
        if key not in seen:
            seen.add(key)
            unique.append((key, settings))
    return unique


def write_wav(path, samples):
    peak = max(1.0, max(abs(s) for s in samples))
    scale = 32000.0 / peak
    frames = b"".join(struct.pack("<h", int(round(s * scale))) for s in samples)
    with wave.open(path, "wb") as w:
        w.setnchannels(1)
        w.setsampwidth(2)
        w.setframerate(OUTPUT_RATE)
        w.writeframes(frames)


# Programs whose notes are not one pitch at their key: the drawbar, percussive and rock organs
# hold a 16' stop (their strongest partial lies an octave or two below the key), guitar harmonics
# sound two octaves above it, timpani are tuned drums, an orchestra hit is a chord.
NOT_AT_THE_KEY = {16, 17, 18, 31, 47, 55}


# Keys chosen where playback goes wrong most easily: voices and organ stops whose fundamental is
# weak or breathy, reeds with a strong second partial, mallets and bells whose partials are not a
# harmonic series, the piano's and the saw lead's top octave (up to 4 kHz), and basses below 50 Hz.
WIDE_NOTES = {
    0: [72, 79, 84, 93, 96, 100, 103],  # acoustic grand piano
    8: [72, 84, 96],  # celesta
    9: [79, 84, 91, 96, 100],  # glockenspiel
    10: [72, 84],  # music box
    11: [65, 77, 89],  # vibraphone
    12: [48, 67, 84],  # marimba
    13: [72, 84, 96],  # xylophone
    14: [60, 67, 72],  # tubular bells
    19: [36, 48, 60],  # church organ (its keys 72 and 79 repeat an octave below the key in this font)
    20: [48, 60, 72, 84],  # reed organ
    21: [48, 60, 72, 84],  # accordion
    22: [60, 72, 84, 91],  # harmonica
    23: [48, 60, 72],  # tango accordion
    52: [48, 55, 60, 67, 72, 79],  # choir aahs
    53: [48, 60, 72],  # voice oohs
    54: [60, 72],  # synth voice
    62: [48, 72],  # synth brass
    81: [48, 60, 72, 84, 96, 100],  # saw lead
    87: [48, 72],  # bass and lead
    32: [24, 28, 31],  # acoustic bass
    33: [24, 28, 31],  # fingered bass
    38: [24, 31],  # synth bass 1
    39: [28],  # synth bass 2
}


# Keys of the families whose pitch the grain modes read from a sound that is not one steady
# harmonic series: sung vowels near middle C (a strong second partial and breath), struck steel
# drums and plucked kalimba tines (an inharmonic attack), music box and celesta, the piano
# above C6 up to C8, and a church organ's stops around F#3, where the set's folded octave begins.
FAMILY_NOTES = {
    52: [55, 58, 60, 62, 64, 67],  # choir aahs
    53: [55, 58, 60, 62, 64, 67],  # voice oohs
    114: [54, 60, 63, 66, 69, 72, 76],  # steel drums
    108: [60, 64, 67, 72, 76, 79, 84],  # kalimba
    10: [67, 76, 79, 88, 91],  # music box
    8: [67, 76, 79, 88, 91],  # celesta
    0: [86, 88, 91, 93, 95, 98, 101, 105, 108],  # acoustic grand piano above C6
    19: [48, 54, 60, 66],  # church organ around F#3
}


def first_zone_at(sf, program, key):
    for lo, hi, settings in regions(sf, program):
        if lo <= key <= hi:
            return settings
    return None


def write_table(folder, name, rows):
    with open(os.path.join(folder, name + ".tmp"), "w") as f:
        f.write("file,family,program,key,true_hz\n")
        f.write("\n".join(rows) + "\n")
    os.replace(os.path.join(folder, name + ".tmp"), os.path.join(folder, name))


def note_row(sf, folder, prefix, program, key, settings):
    samples, true_hz = render(sf, settings, key)
    if len(samples) < OUTPUT_RATE // 4 or max(abs(s) for s in samples) < 100:
        return None  # too short or too quiet to carry a pitch
    name = f"{prefix}{program:03d}_k{key:03d}.wav"
    write_wav(os.path.join(folder, name), samples)
    return f"{name},{family_name(program)},{program},{key},{true_hz:.6f}"


def chosen_rows(sf, folder, prefix, table):
    rows = []
    for program, keys in table.items():
        for key in keys:
            settings = first_zone_at(sf, program, key)
            row = note_row(sf, folder, prefix, program, key, settings) if settings is not None else None
            if row is not None:
                rows.append(row)
    return rows


def family_name(program):
    return FAMILIES[program // 8] if program < len(FAMILIES) * 8 else "percussive"


def main():
    arguments = sys.argv[1:]
    families_only = arguments[:1] == ["--families"]
    if families_only:
        arguments = arguments[1:]
    if len(arguments) != 2:
        raise SystemExit(__doc__)
    sf = read_soundfont(arguments[0])
    folder = arguments[1]
    os.makedirs(folder, exist_ok=True)

    families = chosen_rows(sf, folder, "f", FAMILY_NOTES)
    if families_only:
        write_table(folder, "family_notes.csv", families)
        print(f"{len(families)} family notes in {folder}")
        return
    write_table(folder, "family_notes.csv", families)

    rows = []
    for program in range(len(FAMILIES) * 8):
        if program in NOT_AT_THE_KEY:
            continue
        for key, settings in chosen_keys(sf, regions(sf, program)):
            row = note_row(sf, folder, "p", program, key, settings)
            if row is not None:
                rows.append(row)

    wide = chosen_rows(sf, folder, "w", WIDE_NOTES)

    # The main table last: the build waits for it.
    write_table(folder, "wide_notes.csv", wide)
    write_table(folder, "notes.csv", rows)
    print(f"{len(rows)} notes, {len(wide)} chosen ones and {len(families)} family notes in {folder}")


if __name__ == "__main__":
    main()
