#!/usr/bin/env python3
"""Writes the seed corpus of the fuzz targets under tests/fuzz/corpus/.

The seeds are encoded here by hand from the binary value-tree format, independently of JUCE's
writer, so they include forms no writer produces. Run it again after changing a seed; the
files it writes are committed.
"""

import io
import math
import os
import struct
import sys
import zipfile
import zlib

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
CORPUS = os.path.join(ROOT, "tests", "fuzz", "corpus")


def cint(value):
    """juce::OutputStream::writeCompressedInt"""
    un = -value if value < 0 else value
    body = b""
    while un > 0:
        body += bytes([un & 0xFF])
        un >>= 8
    head = len(body) | (0x80 if value < 0 else 0)
    return bytes([head]) + body


def text(s):
    return s.encode("utf-8") + b"\0"


# juce::var::writeToStream
def v_int(i):
    return cint(5) + b"\x01" + struct.pack("<i", i)


def v_int64(i):
    return cint(9) + b"\x06" + struct.pack("<q", i)


def v_double(d):
    return cint(9) + b"\x04" + struct.pack("<d", d)


def v_bool(b):
    return cint(1) + (b"\x02" if b else b"\x03")


def v_string(s):
    raw = text(s)
    return cint(len(raw) + 1) + b"\x05" + raw


def v_binary(data):
    return cint(len(data) + 1) + b"\x08" + data


def v_array(items):
    body = cint(len(items)) + b"".join(items)
    return cint(len(body) + 1) + b"\x07" + body


def v_void():
    return cint(0)


def tree(type_name, props=(), children=()):
    out = text(type_name) + cint(len(props))
    for name, value in props:
        out += text(name) + value
    out += cint(len(children))
    for child in children:
        out += child
    return out


def host_state():
    params = [tree("PARAM", [("id", v_string(pid)), ("value", v_double(val))])
              for pid, val in (("byps", 0.0), ("amt", 0.5), ("adsr_a", 0.01), ("vol", -6.0))]
    parts = tree("PARTS", children=[
        tree("STRIP", [("chain", v_string("osc1")), ("on", v_bool(True))],
             [tree("BLOCK", [("type", v_int(12)), ("uid", v_int64(1 << 40))])]),
        tree("MOD", [("curve", v_array([v_double(0.0), v_double(1.0), v_array([v_int(3)])]))]),
        tree("ANALYSIS", [("spectrum", v_binary(bytes(range(64))))]),
    ])
    setup = tree("SYNTH_SETUP", [("tuning", v_double(440.0)), ("cpu", v_int(1))])
    return tree("Kelb_Plugin", [("PATCH_NAME", v_string("Init \u00e9t\u00e9")), ("nothing", v_void())],
                params + [parts, setup])


def nested(depth):
    out = b""
    for _ in range(depth):
        out += text("N") + cint(0) + cint(1)
    return out + text("N") + cint(0) + cint(0)


def host_state_seeds():
    good = host_state()
    return {
        "valid_host_state": good,
        "valid_minimal": tree("Kelb_Plugin"),
        "valid_every_var_kind": tree("T", [
            ("i", v_int(-7)), ("l", v_int64(-(1 << 50))), ("d", v_double(float("nan"))),
            ("t", v_bool(True)), ("f", v_bool(False)), ("s", v_string("")),
            ("b", v_binary(b"")), ("a", v_array([])), ("u", cint(1) + b"\x09"),
        ]),
        "valid_with_trailing_bytes": tree("T") + b"\xff\xfe trailing",
        "bad_truncated": good[: len(good) // 2],
        "bad_child_count": text("T") + cint(0) + cint(0x7FFFFFFF),
        "bad_property_count": text("T") + cint(10 ** 6),
        "bad_negative_counts": text("T") + cint(-1) + cint(-1),
        "bad_binary_size": text("T") + cint(1) + text("b") + cint(0x40000000) + b"\x08\x01",
        "bad_array_size": text("T") + cint(1) + text("a") + cint(6) + b"\x07" + cint(0x7FFFFFFF) + cint(0),
        "bad_wide_integer": text("T") + b"\x05\x00\x00\x00\x00\x00",
        "bad_empty_name": text("T") + cint(1) + b"\0" + v_int(1) + cint(0),
        "bad_deep_nesting": nested(5000),
        "bad_unterminated": b"Kelb_Plugin",
        # found by fuzzing: a type name that is not valid UTF-8 changes when written again
        "found_malformed_utf8_type": b"~@\x05\xc0\x00\x00\x00\xf6",
    }


def tree_file_seeds():
    """Trees as stored in files: the reader expects a root of type "T". The properties hold
    named-value arrays of every shape the conversion meets."""
    pairs = v_array([v_string("gain"), v_double(0.5), v_string("name"), v_string("lead")])
    return {
        "valid_named_values": tree("T", [
            ("pairs", pairs),
            ("empty", v_array([])),
            ("odd", v_array([v_string("a"), v_int(1), v_string("b")])),
            ("bad_name", v_array([v_string("a"), v_int(1), v_int(2), v_int(3)])),
            ("empty_name", v_array([v_string(""), v_int(1)])),
            ("scalar", v_string("abc")),
            ("nested", v_array([v_string("inner"), pairs])),
        ], [tree("CHILD", [("x", v_int(1))])]),
        "valid_minimal": tree("T"),
        # found by fuzzing: JUCE's text of a NaN double is undefined behaviour
        "found_nan_in_named_values": tree("T", [
            ("nan_name", v_array([v_double(float("nan")), v_int(1)])),
            ("nan_value", v_double(float("-inf"))),
        ]),
        "wrong_root_type": tree("LFO", [("SNAP", v_int(4))]),
        "empty": b"",
        "bad_truncated": tree("T", [("pairs", pairs)])[:-5],
        "bad_child_count": text("T") + cint(0) + cint(0x7FFFFFFF),
        "bad_array_size": text("T") + cint(1) + text("a") + cint(6) + b"\x07" + cint(0x7FFFFFFF) + cint(0),
        "bad_deep_nesting": nested(5000),
    }


def stored_param_values_seeds():
    """Parameter nodes as states carry them: values of every kind, known and unknown type ids,
    nodes without a value or a type id, and modulation depths."""
    def dyn(type_id, value=None):
        props = [("object_id", v_string("0123456789abcdef0123456789abcdef"))]
        if type_id is not None:
            props.append(("type_id", v_string(type_id)))
        if value is not None:
            props.append(("value", value))
        return tree("DYN_PARAM", props)

    def mod(value=None):
        props = [("mod_src_uuid", v_string("CFO_1")), ("mod_dest_uuid", v_string("master_gain")),
                 ("type_id", v_string("amt"))]
        if value is not None:
            props.append(("value", value))
        return tree("MOD", props)

    return {
        "valid_sources": tree("Kelb_Plugin", children=[tree("PARTS", children=[
            tree("mod_strip", children=[tree("CFO", [("MOD_SRC_INDEX", v_int(1))], [
                dyn("master_gain", v_double(0.3)), dyn("z04_Poly", v_double(2.0)),
                dyn("cfo1_RATE"), dyn(None, v_double(0.5)), dyn("unknown_id", v_double(0.7)),
            ])]),
            tree("MODS", children=[mod(v_double(0.5)), mod(), mod(v_double(-1.0))]),
        ])]),
        "odd_values": tree("T", children=[
            dyn("master_gain", v_double(float("nan"))), dyn("master_gain", v_double(float("inf"))),
            dyn("legato_time", v_double(-1e30)), dyn("osc1_gain", v_string("loud")),
            dyn("osc1_pan", v_array([v_int(1)])), dyn("osc1_pos", v_binary(b"\x01\x02")),
            dyn("cfo2_BPM", v_int64(1 << 40)), dyn("z08_rozo1_i2_mode", v_bool(True)),
            dyn(None, v_void()),
            mod(v_double(float("nan"))), mod(v_double(1e9)), mod(v_string("deep")),
        ]),
        "nested_nodes": tree("DYN_PARAM", [("type_id", v_string("fx1_wet")), ("value", v_double(2.0))],
                             [tree("MOD", [("value", v_double(0.1))], [dyn("fx1_mix", v_double(0.5))])]),
        "bad_truncated": tree("T", children=[dyn("master_gain", v_double(0.3))])[:-4],
        # found by fuzzing: a type id that is a NaN double, whose JUCE text is undefined behaviour
        "found_nan_type_id": b'DYN_PARAM\x00\x01\x02type_id\x00\x01\t\x04\x00\x00\x7f\xfc\xe4\xff\xff\xff~iv121\x03\x00\x00\x00',
    }


def midi_settings(chord=False, scale=False, transpose=False, arp=False, retrigger=1, intervals=(0, 0, 0, 0, 0, 0),
                  mask=0xFFF, shift=0, octaves=1, steps=64, gate=30, pattern=0, rate=15, tempo=50):
    """The 16 setting bytes of the midi_stream target."""
    flags = (1 if chord else 0) | (2 if scale else 0) | (4 if transpose else 0) | (8 if arp else 0) | (retrigger << 4)
    return (bytes([flags]) + bytes(i & 0xFF for i in intervals) + struct.pack("<H", mask)
            + bytes([shift & 0xFF, octaves, steps, gate, pattern, rate, tempo]))


def midi_event(pos, *message):
    return bytes([pos & 0xFF, len(message)]) + bytes(message)


END_BLOCK = bytes([0, 0])
ARP_SWITCH = bytes([0, 0xFF])
PANIC = bytes([0, 0xFE])


def midi_blocks(*blocks):
    return b"".join(b"".join(events) + END_BLOCK for events in blocks)


def midi_stream_seeds():
    chord_press = [midi_event(3, 0x90, 60, 100), midi_event(9, 0xB0, 74, 20), midi_event(12, 0xD2, 90)]
    chord_release = [midi_event(1, 0x80, 60, 30)]
    arp_keys = [midi_event(0, 0x90, 60, 90), midi_event(0, 0x91, 60, 80), midi_event(4, 0x90, 67, 70)]
    quiet = [[] for _ in range(40)]
    return {
        "valid_chord_press_release": midi_settings(chord=True, intervals=(0, 4, 7, 0, 0, 0))
        + midi_blocks(chord_press, [], chord_release),
        "valid_scale_and_transpose": midi_settings(scale=True, transpose=True, mask=0b000010010001, shift=-13)
        + midi_blocks([midi_event(0, 0x90, 1, 64), midi_event(1, 0x90, 127, 64)],
                      [midi_event(0, 0x80, 1, 0), midi_event(2, 0x90, 127, 0)]),
        "valid_arp_on_off": midi_settings(arp=True, octaves=4, pattern=255, gate=100)
        + midi_blocks(arp_keys, *quiet) + ARP_SWITCH + midi_blocks([midi_event(5, 0x92, 50, 60)], *quiet[:5])
        + ARP_SWITCH + midi_blocks([midi_event(2, 0x92, 50, 0)], *quiet),
        "valid_panic_mid_arp": midi_settings(arp=True, chord=True, intervals=(12, 0, 0, 0, 0, 0))
        + midi_blocks(arp_keys, *quiet[:10]) + PANIC + midi_blocks(chord_release, *quiet[:10]),
        "bad_lone_note_offs_and_system": midi_settings(chord=True, arp=True, intervals=(0, 3, 7, 10, 0, 0))
        + midi_blocks([midi_event(0, 0x80, 60, 0), midi_event(1, 0xF8), midi_event(2, 0xF0, 1, 2, 0xF7),
                       midi_event(3, 0xFF, 0x2F, 0), midi_event(4, 0xF2, 74, 3)]),
        "bad_truncated_and_high_bytes": midi_settings(chord=True, scale=True, transpose=True, arp=True)
        + midi_blocks([midi_event(0, 0x90, 60), midi_event(1, 0x9F, 0xC8, 64), midi_event(2, 0x8F, 0xFF, 0),
                       midi_event(3, 0xD2), midi_event(4, 0xB5, 74), midi_event(5, 0x90, 60, 0x80),
                       midi_event(6, 0x3C, 0x40)]),
        "bad_positions_outside_block": midi_settings(arp=True)
        + midi_blocks(*quiet[:2], [midi_event(-5, 0x90, 60, 90), midi_event(40, 0x90, 62, 90),
                                   midi_event(127, 0x80, 60, 0)], *quiet[:3]),
        "bad_extreme_intervals": midi_settings(chord=True, transpose=True, intervals=(-128, 127, -1, 0, 100, -100),
                                               shift=-128)
        + midi_blocks([midi_event(0, 0x90, 0, 1), midi_event(0, 0x90, 127, 127)],
                      [midi_event(0, 0x80, 0, 1), midi_event(0, 0x80, 127, 127)]),
        "bad_counter_wrap": midi_settings(chord=True, arp=True, intervals=(0, 0, 0, 0, 0, 0))
        + midi_blocks(*([midi_event(i % 32, 0x90, 60, 100) for i in range(10)] for _ in range(30)),
                      [midi_event(0, 0x80, 60, 0)] * 5),
        "bad_zero_tempo_and_gate": midi_settings(arp=True, gate=0, rate=0, tempo=0, steps=0)
        + midi_blocks(arp_keys, *quiet[:20]),
    }


# Stored forms of the analysis results, as vars inside a state tree.

def sample_data(samples, count=None):
    count = len(samples) if count is None else count
    return v_array([v_int(387598237), v_int(count), v_double(44100.0),
                    v_binary(b"".join(struct.pack("<f", x) for x in samples))])


def grain_set(layer_length=48, marks=(2, 17, 33), magic=2466621, marks_bytes=None):
    layers = [sample_data([((i * (k + 3)) % 11) / 11.0 for i in range(layer_length)]) for k in range(4)]
    if marks_bytes is None:
        marks_bytes = b"".join(struct.pack("<i", m) for m in marks)
    return v_array([v_int(magic), v_double(44100.0), v_double(300.0), v_double(layer_length / 44100.0),
                    v_string("grains.wav")] + layers + [v_binary(marks_bytes)])


def spectrum(size=1024, partials=(), count=None, colour=0, magic=72367789):
    count = len(partials) if count is None else count
    items = [v_int(magic), v_int(size), v_int(count), v_int(colour)]
    for b, re, im in partials:
        items += [v_int(b) if isinstance(b, int) else v_double(b), v_double(re), v_double(im)]
    return v_array(items)


def envelope(values, count=None):
    count = len(values) if count is None else count
    return v_array([v_int(525354), v_int(count)] + [v_double(x) for x in values])


def decomposition_set(spectra=None, envelopes=None, extra=(), magic=555666, head=None):
    spectra = spectra or [spectrum() for _ in range(4)]
    envelopes = envelopes or [envelope([]) for _ in range(4)]
    head = head or [v_double(44100.0), v_double(110.0), v_double(0.2), v_string("empty")]
    return v_array([v_int(magic)] + head + spectra + envelopes + list(extra))


def state_with(name, value):
    return tree("STATE", [(name, value)])


def decomposition_set_seeds():
    full_spectra = [spectrum(16, [(3 + k, 0.5, 0.0), (9, 0.0, -2.0), (1, 0.1, 0.1)], colour=-16777216)
                    for k in range(4)]
    full_envelopes = [envelope([0.0, 0.5, 1.0, 0.25]) for _ in range(4)]
    nan = float("nan")
    return {
        "valid_placeholder": state_with("NMFSET_1", decomposition_set()),
        "valid_full_with_grains": tree("STATE", [], [tree("PART", [
            ("NMFSET_2", decomposition_set(full_spectra, full_envelopes, [grain_set()]))])]),
        "valid_void_grains": state_with("NMFSET_1", decomposition_set(extra=[v_void()])),
        "valid_spectrum_alone": state_with("s", spectrum(8, [(2, 1.0, 0.0), (2, 0.5, 0.5)])),
        "bad_twelve_elements": state_with("NMFSET_1", v_array([v_int(555666)] + [v_int(0)] * 11)),
        "bad_magic": state_with("NMFSET_1", decomposition_set(magic=555667)),
        "bad_spectrum_size_1025": state_with("NMFSET_1", decomposition_set([spectrum(1025)] * 4)),
        "bad_spectrum_size_huge": state_with("NMFSET_1", decomposition_set([spectrum(1 << 30)] * 4)),
        "bad_partial_count": state_with("s", spectrum(16, [(1, 1.0, 0.0)], count=3)),
        "bad_negative_counts": tree("STATE", [("s", spectrum(16, count=-1)), ("e", envelope([], count=-5))]),
        "bad_huge_counts": tree("STATE", [("s", spectrum(16, count=0x7FFFFFFF)),
                                          ("e", envelope([1.0], count=0x7FFFFFFF))]),
        "bad_bins_outside": state_with("s", spectrum(16, [(-1, 1.0, 0.0), (16, 2.0, 0.0), (1e300, 1.0, 0.0)])),
        "bad_numbers": state_with("NMFSET_1", decomposition_set(
            [spectrum(8, [(1, nan, 0.0), (2, 1e300, -1e300), (3, nan, nan)])] * 4,
            head=[v_double(nan), v_double(-1.0), v_double(1e308), v_array([])])),
        "bad_parts_of_other_kinds": state_with("NMFSET_1", decomposition_set(
            [v_string("spectrum"), v_binary(b"\x01\x02"), v_void(), spectrum()],
            [v_int(525354), envelope([1.0]), envelope([]), envelope([])])),
    }


def grain_set_seeds():
    return {
        "valid_grain_set": state_with("g", grain_set()),
        "valid_inside_a_set": state_with("NMFSET_1", decomposition_set(extra=[grain_set(layer_length=96, marks=(0, 31, 64, 95))])),
        "bad_ten_byte_marks": state_with("g", grain_set(marks_bytes=b"\x00" * 10)),
        "bad_marks_descending": state_with("g", grain_set(marks=(30, 20, 10))),
        "bad_marks_outside": state_with("g", grain_set(marks=(0, 10, 4000))),
        "bad_magic": state_with("g", grain_set(magic=2466622)),
        "bad_eleven_elements": state_with("g", v_array([v_int(2466621)] + [v_int(1)] * 10)),
    }


def modal_bank(ratios_gains, name="Bell", count=None, magic=2678132, name_value=None):
    items = [v_int(magic), v_int(len(ratios_gains) if count is None else count),
             name_value if name_value is not None else v_string(name)]
    for ratio, gain in ratios_gains:
        items += [v_double(ratio), v_double(gain)]
    return v_array(items)


def modal_bank_seeds():
    """Banks as the resonator block stores them in "coeffs_L" and "coeffs_R"."""
    overtones = [(float(k), 0.97 ** (k - 1)) for k in range(1, 17)]
    return {
        "valid_overtones": state_with("coeffs_L", modal_bank(overtones, "OVERTONES")),
        "valid_pair": tree("STATE", [("coeffs_L", modal_bank([(1.0, 1.0), (2.76, 0.5), (5.4, 0.2)])),
                                     ("coeffs_R", modal_bank([(1.0, 0.8), (2.0, 0.4)], "Right"))]),
        "valid_32_modes": state_with("coeffs_L", modal_bank([(1.0 + 0.37 * k, 1.0 / (k + 1)) for k in range(32)])),
        "bad_one_mode": state_with("coeffs_L", modal_bank([(1.0, 1.0)])),
        "bad_33_modes": state_with("coeffs_L", modal_bank([(1.0 + k, 0.5) for k in range(33)])),
        "bad_count_too_large": state_with("coeffs_L", modal_bank([(1.0, 1.0), (2.0, 1.0)], count=1000000)),
        "bad_nan_ratio": state_with("coeffs_L", modal_bank([(1.0, 1.0), (float("nan"), 1.0)])),
        "bad_infinite_gain": state_with("coeffs_L", modal_bank([(1.0, float("inf")), (2.0, 1.0)])),
        "bad_numeric_name": state_with("coeffs_L", modal_bank([(1.0, 1.0), (2.0, 1.0)], name_value=v_int(7))),
        "bad_magic": state_with("coeffs_L", modal_bank([(1.0, 1.0), (2.0, 1.0)], magic=2678133)),
    }


def playback_sample_seeds():
    tones = [spectrum(64, [(2 + k, 0.0, 1.0), (5, 0.3, 0.1), (9 + k, 0.0, 0.05), (30, 0.2, 0.0)])
             for k in range(4)]
    envelopes = [envelope([0.0, 0.5, 1.0, 0.25]) for _ in range(4)]
    head = [v_double(44100.0), v_double(300.0), v_double(0.01), v_string("tone.wav")]
    grains = grain_set(layer_length=600, marks=(20, 167, 314, 461))
    nan = float("nan")
    return {
        "valid_placeholder": state_with("NMFSET_1", decomposition_set()),
        "valid_with_grains": state_with("NMFSET_1", decomposition_set(tones, envelopes, [grains], head=head)),
        "valid_without_grains": state_with("NMFSET_2", decomposition_set(tones, envelopes, head=head)),
        "valid_void_grains": state_with("NMFSET_1", decomposition_set(tones, envelopes, [v_void()], head=head)),
        "bad_marks_repeated": state_with("NMFSET_1", decomposition_set(
            tones, envelopes, [grain_set(layer_length=600, marks=(20, 167, 167, 461))], head=head)),
        "bad_marks_outside": state_with("NMFSET_1", decomposition_set(
            tones, envelopes, [grain_set(layer_length=600, marks=(20, 167, 900))], head=head)),
        "bad_missing_spectrum": state_with("NMFSET_1", decomposition_set(
            tones[:3] + [v_void()], envelopes, [grains], head=head)),
        "bad_unequal_sizes": state_with("NMFSET_1", decomposition_set(
            tones[:3] + [spectrum(32, [(3, 1.0, 0.0)])], envelopes, [grains], head=head)),
        "bad_unequal_envelopes": state_with("NMFSET_1", decomposition_set(
            tones, envelopes[:3] + [envelope([1.0])], [grains], head=head)),
        "bad_bins_outside": state_with("NMFSET_1", decomposition_set(
            [spectrum(64, [(-4, 1.0, 0.0), (64, 1.0, 0.0), (1 << 20, 2.0, 0.0), (7, 0.5, 0.5)])] * 4,
            envelopes, head=head)),
        "bad_numbers": state_with("NMFSET_1", decomposition_set(
            [spectrum(16, [(1, nan, 0.0), (2, 1e300, -1e300), (3, 1e38, 1e38), (4, 1.0, 0.0)])] * 4,
            envelopes, [grains], head=[v_double(nan), v_double(0.0), v_double(1.0), v_string("x")])),
        "bad_tiny_spectra": state_with("NMFSET_1", decomposition_set(
            [spectrum(2, [(1, 1.0, 0.0)])] * 4, envelopes, [grains], head=head)),
    }


def sample_data_seeds():
    return {
        "valid_samples": state_with("d", sample_data([0.0, 0.5, -1.0, 0.25])),
        "valid_empty": state_with("d", sample_data([])),
        "bad_count_above_bytes": state_with("d", sample_data([1.0, 2.0], count=0x7FFFFFFF)),
        "bad_negative_count": state_with("d", sample_data([1.0], count=-3)),
        "bad_no_bytes": state_with("d", v_array([v_int(387598237), v_int(4), v_double(44100.0), v_string("x")])),
        "bad_odd_bytes": state_with("d", v_array([v_int(387598237), v_int(3), v_double(44100.0), v_binary(b"\x00" * 10)])),
        "bad_short": state_with("d", v_array([v_int(387598237), v_double(1e300)])),
    }


# Audio files. The first byte picks the format as the file's extension would (0 WAV, 1 AIFF,
# 2 FLAC, 3 Ogg Vorbis), its top bit asks for normalising; the rest is the file.

def wav(channels, frames, bits=16, rate=44100, data_size=None, fmt=1):
    bytes_per_sample = bits // 8
    data = bytes((i * 37) & 0xFF for i in range(frames * channels * bytes_per_sample))
    size = len(data) if data_size is None else data_size
    fmt_chunk = struct.pack("<HHIIHH", fmt, channels, rate, rate * channels * bytes_per_sample,
                            channels * bytes_per_sample, bits)
    body = b"WAVE" + b"fmt " + struct.pack("<I", len(fmt_chunk)) + fmt_chunk + b"data" + struct.pack("<I", size) + data
    return b"RIFF" + struct.pack("<I", len(body)) + body


def extended80(value):
    """The 80-bit float AIFF keeps its sample rate in (whole numbers only)."""
    exponent = value.bit_length() - 1
    mantissa = value << (63 - exponent)
    return struct.pack(">HQ", 16383 + exponent, mantissa)


def aiff(channels, frames, bits=16, rate=44100, stated_frames=None):
    stated = frames if stated_frames is None else stated_frames
    data = bytes((i * 53) & 0xFF for i in range(frames * channels * bits // 8))
    comm = struct.pack(">hIh", channels, stated, bits) + extended80(rate)
    ssnd = struct.pack(">II", 0, 0) + data
    body = b"AIFF" + b"COMM" + struct.pack(">I", len(comm)) + comm + b"SSND" + struct.pack(">I", len(ssnd)) + ssnd
    return b"FORM" + struct.pack(">I", len(body)) + body


def crc8(data):
    crc = 0
    for byte in data:
        crc ^= byte
        for _ in range(8):
            crc = ((crc << 1) ^ 0x07) & 0xFF if crc & 0x80 else (crc << 1) & 0xFF
    return crc


def crc16(data):
    crc = 0
    for byte in data:
        crc ^= byte << 8
        for _ in range(8):
            crc = ((crc << 1) ^ 0x8005) & 0xFFFF if crc & 0x8000 else (crc << 1) & 0xFFFF
    return crc


def flac(frames=2, block=4096, stated_total=None, value=1000):
    """Mono 16-bit FLAC at 44100 Hz whose frames hold one constant value each."""
    total = frames * block if stated_total is None else stated_total
    info = struct.pack(">HH", block, block) + b"\x00\x00\x00" + b"\x00\x00\x00"
    packed = (44100 << 44) | (0 << 41) | (15 << 36) | total  # rate, channels − 1, bits − 1, samples
    info += packed.to_bytes(8, "big") + bytes(16)
    out = b"fLaC" + bytes([0x80]) + len(info).to_bytes(3, "big") + info
    for n in range(frames):
        # block size 4096 (code 12), rate from STREAMINFO (0), mono (0), 16 bits (4)
        header = bytes([0xFF, 0xF8, (12 << 4) | 0, (0 << 4) | (4 << 1)]) + bytes([n])
        header += bytes([crc8(header)])
        subframe = bytes([0x00]) + struct.pack(">h", value)  # constant subframe
        frame = header + subframe
        out += frame + struct.pack(">H", crc16(frame))
    return out


def mp3_silence(frames, mono=False):
    """MPEG-1 layer III frames of 417 bytes (128 kbit/s, 44100 Hz) whose side information and
    main data are all zero: valid silence, 1152 samples a frame."""
    header = bytes([0xFF, 0xFB, 0x90, 0xC4 if mono else 0x64])
    return (header + bytes(417 - len(header))) * frames


def sample_file_seeds():
    good = wav(2, 64)
    return {
        "valid_wav_mono": b"\x00" + wav(1, 100),
        "valid_wav_stereo_normalised": b"\x80" + good,
        "valid_wav_three_channels": b"\x00" + wav(3, 40, bits=24),
        "valid_wav_float": b"\x00" + wav(1, 16, bits=32, fmt=3),
        "valid_aiff": b"\x01" + aiff(2, 50),
        "valid_flac": b"\x02" + flac(),
        "valid_flac_unknown_length": b"\x82" + flac(stated_total=0),
        "bad_wav_claims_gigabytes": b"\x00" + wav(1, 8, data_size=0xFFFFFFF0),
        "bad_wav_truncated": b"\x00" + good[: len(good) // 2],
        "bad_wav_zero_channels": b"\x00" + wav(0, 8),
        "bad_aiff_claims_more": b"\x01" + aiff(1, 10, stated_frames=0x7FFFFFFF),
        "bad_flac_claims_billions": b"\x02" + flac(frames=1, stated_total=(1 << 36) - 1),
        "bad_flac_truncated": b"\x02" + flac()[:60],
        "bad_ogg_garbage": b"\x03OggS" + bytes(60),
        "valid_mp3_silence": b"\x04" + mp3_silence(10),
        "valid_mp3_mono_normalised": b"\x84" + mp3_silence(4, mono=True),
        "bad_mp3_truncated": b"\x04" + mp3_silence(3)[:700],
        "bad_mp3_garbage_between": b"\x04" + mp3_silence(2) + bytes(range(256)) * 3 + mp3_silence(2),
        "bad_mp3_header_only": b"\x04\xff\xfb\x90\x64",
        "bad_wrong_format": b"\x02" + good,
        "bad_empty": b"\x00",
    }


def setup_file_seeds():
    """Setup files: the setup's own type with settings of every kind, files of another setup,
    and broken bytes."""
    curve = v_array([v_string("LINEAR_CURVE_ID"), v_double(0.0), v_double(0.0), v_double(1.0), v_double(1.0)])
    good = tree("TlvnSynthSetup", [
        ("MasterTune", v_double(442.0)), ("PBRange", v_int(24)), ("GlideRange", v_double(12.0)),
        ("CpuMode", v_int(1)), ("E1Mode", v_int(6)), ("E1CC", v_int(74)), ("E1Curve", curve),
        ("SetupName", v_string("Live rig")),
    ])
    return {
        "valid_setup": good,
        "valid_partial": tree("TlvnSynthSetup", [("MasterTune", v_int(440))]),
        "odd_types": tree("TlvnSynthSetup", [
            ("MasterTune", v_double(float("nan"))), ("PBRange", v_string("lots")),
            ("SetupName", v_array([v_int(1)])), ("E1Curve", v_string("flat")),
            ("Unknown", v_binary(b"\x00\x01")), ("Empty", v_void()),
        ], [tree("CHILD", [("x", v_int(1))])]),
        "other_setup": tree("KelbInstanceVals", [("POLY_CAP", v_int(8))]),
        "empty": b"",
        "bad_truncated": good[:-7],
        "bad_property_count": text("TlvnSynthSetup") + cint(10 ** 6),
        "bad_array_size": text("TlvnSynthSetup") + cint(1) + text("E1Curve") + cint(6) + b"\x07"
        + cint(0x7FFFFFFF) + cint(0),
        # found by fuzzing: an array setting replaced by a bool, which var equality calls equal
        # from the array's side only
        "found_array_replaced_by_bool": b'TlvnSynthSetup\x00\x01\x08MasterTune\x00\x01\t\x04\x00\x00\x00\x00\x00\xa0{@PBRange\x00\x01\x05\x01\x18\x00\x00\x00GlideRange\x00\x01\t\x04\x00\x00\x00\x00\x00@p\x00C(uMode\x00\x01\x05\x01\x01\x00\x00\x00E5Mode\x00\x01\x05\x01\x06\x00\x002CC\x00\x01\x05\x01J\x00\x00\x00E1Curve\x00\x01B\x02\x01\x05\x01\x11\x05LINEAR_CURVE_ID\x00\x01\t\x05\x00\x04\x00\x00\x00\x00\x00\x00\x00\x00\x01\t\x04\x00\x00\x00\x00\x00\x00\x00\x00\x01\x00\x04\x00\x00\x00\x00@\x00\xf0?\x01\t\x04\x00\x00\x00\x00\x00\x00\xf0\x00\x00\x00\x00\x00\x00Name\x00\x01\n\x05Live rig\x00\x00',
    }


# Sample files for the decomposition: the first byte's low two bits pick the format as above,
# bit 2 the classic pipeline and bit 3 the second oscillator.

def float_wav(samples, rate=44100):
    data = struct.pack("<%df" % len(samples), *samples)
    fmt_chunk = struct.pack("<HHIIHH", 3, 1, rate, rate * 4, 4, 32)
    body = b"WAVE" + b"fmt " + struct.pack("<I", len(fmt_chunk)) + fmt_chunk + b"data" + struct.pack("<I", len(data)) + data
    return b"RIFF" + struct.pack("<I", len(body)) + body


def decomposition_seeds():
    tone = [0.5 * math.sin(2 * math.pi * 220 * i / 44100) for i in range(3000)]
    with_nan = list(tone)
    with_nan[100] = float("nan")
    with_inf = list(tone)
    with_inf[2000] = float("inf")
    return {
        "valid_wav_current": b"\x00" + wav(1, 3000),
        "valid_wav_classic": b"\x04" + wav(1, 3000),
        "valid_wav_stereo_second_oscillator": b"\x08" + wav(2, 1500, rate=48000),
        "valid_wav_stereo_second_oscillator_classic": b"\x0c" + wav(2, 1500, rate=22050),
        "valid_float_tone": b"\x00" + float_wav(tone),
        "valid_float_tone_classic": b"\x04" + float_wav(tone),
        "valid_wav_low_rate": b"\x00" + wav(1, 200, rate=1000),
        "valid_wav_low_rate_classic": b"\x04" + wav(1, 200, rate=1000),
        "valid_silence": b"\x04" + float_wav([0.0] * 500),
        "valid_aiff": b"\x01" + aiff(1, 2000),
        "valid_flac_classic": b"\x06" + flac(),
        "bad_float_nan": b"\x00" + float_wav(with_nan),
        "bad_float_inf_classic": b"\x04" + float_wav(with_inf),
        "bad_wav_truncated": b"\x00" + wav(1, 3000)[:40],
        "bad_wav_zero_rate": b"\x04" + wav(1, 100, rate=0),
        "bad_empty": b"\x04",
    }


def xml_blob(xml_text, stored_length=None):
    """The XML form of a host blob: magic, the text's length, the text and a 0 byte."""
    raw = xml_text.encode("utf-8")
    length = len(raw) + 1 if stored_length is None else stored_length
    return b"VC2!" + struct.pack("<i", length) + raw + b"\0"


def host_blob_seeds():
    """Blobs for the state owner's reader. The first byte: bit 0 the XML form, bit 1 fixed
    source ids. The states hold the product's parameter ids, parts of the live types, old-layout
    envelope settings and both setups."""
    def param(pid, value):
        return tree("PARAM", [("id", v_string(pid)), ("value", value)])

    def dyn(object_id, type_id, value):
        return tree("DYN_PARAM", [("object_id", v_string(object_id)), ("type_id", v_string(type_id)),
                                  ("value", value)])

    sources = tree("mod_strip", [("level", v_int(3))], [
        tree("CFO", [("object_id", v_string("0123456789abcdef0123456789abcdef")), ("MOD_SRC_INDEX", v_int(2))]),
        tree("MAC", [("object_id", v_string("m")), ("MOD_SRC_INDEX", v_double(float("nan")))]),
        tree("EXP", [("object_id", v_string("EXP_1")), ("MOD_SRC_INDEX", v_double(1e300))]),
        tree("KEYTRACK", [("object_id", v_string("k"))]),
    ])
    mods = tree("MODS", [], [
        tree("MOD", [("mod_src_uuid", v_string("0123456789ABCDEF0123456789ABCDEF")),
                     ("mod_dest_uuid", v_string("master_gain")), ("value", v_double(0.5))]),
        tree("MOD", [("mod_src_uuid", v_array([v_int(1)]))]),
    ])
    parts = tree("PARTS", [("PATCH_NAME", v_string("Fuzzed Pad")), ("PATCH_FILENAME", v_string("/x/y.gravok")),
                           ("dirty", v_bool(True))], [sources, mods])
    old_strip = tree("mod_strip", [], [
        tree("MAIN_ADSR", [], [dyn("dyn-s", "S", v_double(0.35)), dyn("dyn-x", "X", v_double(2.0))]),
        tree("ADSR", [("MOD_SRC_INDEX", v_int(2))], [dyn("dyn-r", "R", v_double(1e40))]),
    ])
    old_mods = tree("MODS", [], [tree("MOD", [("mod_dest_uuid", v_string("DYN-S"))])])
    setup = tree("TlvnSynthSetup", [("SetupName", v_string("Stage")), ("MasterTune", v_double(442.0))])
    vals = tree("KelbInstanceVals", [("PolyCap", v_int(4))])
    params = [param("master_gain", v_double(-12.0)), param("z00_main_adsr_S", v_double(0.5)),
              param("no_such_param", v_int(1)), param("master_gain", v_double(float("nan"))),
              param("z00_main_adsr_A", v_string("loud")), param("z01_ADSR_02_R", v_array([]))]
    good = tree("Kelb_Plugin", [("Q_TAGS", v_string("bass"))], params + [parts, old_strip, old_mods, setup, vals])
    xml = ('<?xml version="1.0" encoding="UTF-8"?> <Kelb_Plugin><PARAM id="master_gain" value="-6.0"/>'
           '<PARTS PATCH_NAME="Xml &amp; Pad"><mod_strip level="2"><CFO object_id="u" MOD_SRC_INDEX="3"/></mod_strip>'
           '<MODS><MOD mod_src_uuid="U"/></MODS></PARTS><TlvnSynthSetup SetupName="ignored"/></Kelb_Plugin>')
    return {
        "valid_binary": b"\x00" + good,
        "valid_binary_fixed_ids": b"\x02" + good,
        "valid_minimal_parts": b"\x00" + tree("Kelb_Plugin", [], [tree("PARTS")]),
        "valid_xml": b"\x03" + xml_blob(xml),
        "valid_xml_length_beyond_bytes": b"\x01" + xml_blob(xml, 0x7FFFFFF0),
        "bad_binary_without_parts": b"\x00" + tree("Kelb_Plugin", [], [setup, vals]),
        "bad_binary_truncated": b"\x00" + good[: len(good) * 2 // 3],
        "bad_xml_eight_bytes": b"\x01VC2!\x05\x00\x00\x00",
        "bad_xml_magic": b"\x01" + b"VC3!" + xml_blob(xml)[4:],
        "bad_xml_zero_length": b"\x01" + xml_blob(xml, 0),
        "bad_xml_other_root": b"\x01" + xml_blob("<Other><PARTS/></Other>"),
        "bad_xml_doctype": b"\x01" + xml_blob('<!DOCTYPE a [<!ENTITY e "<PARTS/>">]><Kelb_Plugin>&e;</Kelb_Plugin>'),
        "bad_xml_deep": b"\x01" + xml_blob("<Kelb_Plugin>" + "<a>" * 20000),
        # the parser recurses per nested element: 256 levels are read, 257 and 100,000 are not
        "valid_xml_nested_at_bound": b"\x01" + xml_blob("<Kelb_Plugin><PARTS/>" + "<a>" * 255 + "</a>" * 255
                                                        + "</Kelb_Plugin>"),
        "bad_xml_nested_past_bound": b"\x01" + xml_blob("<Kelb_Plugin><PARTS/>" + "<a>" * 256 + "</a>" * 256
                                                        + "</Kelb_Plugin>"),
        "bad_xml_nested_100000": b"\x01" + xml_blob("<Kelb_Plugin>" + "<a>" * 100000 + "</a>" * 100000
                                                    + "</Kelb_Plugin>"),
        "bad_xml_not_utf8": b"\x01" + b"VC2!" + struct.pack("<i", 8) + b"<a \xff/>\x00",
        # one source with thousands of dynamic parameters: the load must stay linear in their count
        "many_dyn_params": b"\x00" + tree("Kelb_Plugin", [], [tree("PARTS", [], [
            tree("mod_strip", [], [tree("CFO", [("object_id", v_string("CFO_1")), ("MOD_SRC_INDEX", v_int(1))],
                                        [dyn(f"d{i}", "cfo_rate", v_double(0.5)) for i in range(2000)])])])]),
    }


def state_reducer_seeds():
    """States of the shared layout, of this product and of its larger sibling: every kind of part,
    surplus blocks and sources, modulations of every kind of source and target, and parts and
    properties of types nobody expects."""
    def block(iid):
        return tree("BLOCK_VT", [("BLOCK_IID", v_string(iid)), ("BLOCK_TID", v_string(iid.split("_")[0])),
                                 ("INSTANCE", v_int(1))])

    def source(kind, object_id, index=None, children=()):
        props = [("object_id", v_string(object_id))]
        if index is not None:
            props.append(("MOD_SRC_INDEX", index))
        return tree(kind, props, children)

    def dyn(object_id):
        return tree("DYN_PARAM", [("object_id", v_string(object_id)), ("type_id", v_string("cfo_rate")),
                                  ("value", v_double(0.3))])

    def mod(src, dest):
        return tree("MOD", [("mod_src_uuid", v_string(src)), ("mod_dest_uuid", v_string(dest)),
                            ("type_id", v_string("amt")), ("value", v_double(0.5))])

    strip = tree("mod_strip", children=[
        source("MAIN_ADSR", "aa01"), source("ADSR", "aa02", v_int(1)), source("ADSR", "aa03", v_int(2)),
        source("ADSR", "aa04", v_int(3)), source("ADSR", "aa05"),
        source("CFO", "CFO_1", v_int(1), [dyn("lfo1rate")]), source("CFO", "CFO_2", v_int(2)),
        source("CFO", "CFO_4", v_int(4)), source("KEYTRACK", "kt01", v_int(2)),
        source("EXP", "EXP_1", v_int(1)), source("EXP", "EXP_5", v_int(5)), source("MATH", "MATH_1", v_int(1)),
    ])
    mods = tree("MODS", children=[
        mod("CFO_1", "lfo1rate"), mod("CFO_4", "vol"), mod("aa02", "lfo1rate"), mod("aa05", "lfo1rate"),
        mod("EXP_5", "lfo1rate"), mod("EXP_1", "missing"), mod("MATH_1", "lfo1rate"),
    ])
    parts = tree("PARTS", [("dirty", v_bool(False)), ("PATCH_NAME", v_string("Sibling"))], [
        tree("midi", children=[block("MidiArp_1"), block("Gain_1")]),
        tree("osc1", children=[block("Lowpass_1")]), tree("osc2", children=[block("Gain_1")]),
        tree("fx1", children=[block(f"Gain_{i}") for i in (1, 2, 3, 4)] + [block("Ghost_1")]),
        tree("adsr1", [("on", v_bool(True))], [block("Gain_1")]), tree("adsr3"),
        strip, mods,
        tree("KELB_SPECIFIC_STATE", [("NMFSET_1", v_string("mine")), ("NMFSET_2", v_array([v_int(555666)]))]),
    ])
    params = [tree("PARAM", [("id", v_string("vol")), ("value", v_double(-6.0))])]
    sibling = tree("Kelb_Plugin", [("version", v_int(2))], params + [parts, tree("FOREIGN")])
    odd = tree("Kelb_Plugin", children=[tree("PARTS", children=[
        tree("mod_strip", children=[
            source("ADSR", "nan", v_double(float("nan"))), source("KEYTRACK", "kt", v_array([v_int(1)])),
            tree("CFO", [("object_id", v_double(float("inf")))]),
        ]),
        tree("MODS", children=[tree("MOD"), tree("JUNK", [("mod_src_uuid", v_int(7))])]),
        tree("fx1", children=[tree("BLOCK_VT", [("BLOCK_IID", v_double(float("nan")))]), tree("NOT_A_BLOCK")]),
    ]), tree("PARTS", children=[tree("cfo3")])])
    return {
        "valid_sibling_state": sibling,
        "valid_minimal": tree("Kelb_Plugin"),
        "valid_empty_parts": tree("Kelb_Plugin", children=[tree("PARTS")]),
        "odd_types": odd,
        "bad_truncated": sibling[: len(sibling) // 2],
        # more dynamic parameters in one source than the reduction keeps, at two depths
        "many_dyn_params": tree("Kelb_Plugin", children=[tree("PARTS", children=[
            tree("mod_strip", children=[source("CFO", "CFO_1", v_int(1),
                                               [dyn(f"d{i}") for i in range(560)]
                                               + [tree("SHAPE", children=[dyn(f"s{i}") for i in range(40)])])]),
            tree("MODS", children=[mod("CFO_1", "d0"), mod("CFO_1", "s3")]),
        ])]),
    }


def block_strip_seeds():
    """Stored block strips of the test chain "fx1": sound ones, unsorted ones, unknown, nameless
    and repeated blocks, nodes of other kinds and strips of other chains."""
    def block(iid, **extra):
        props = [("BLOCK_IID", v_string(iid))] if iid is not None else []
        props += [(name, value) for name, value in extra.items()]
        return tree("BLOCK_VT", props)

    def strip(*children, kind="fx1"):
        return tree(kind, [("object_id", v_string("strip"))], list(children))

    return {
        "valid_sorted": strip(block("Front"), block("Pass_1"), block("S3"), block("S5"), block("End")),
        "valid_empty": strip(),
        "unsorted": strip(block("Pass_1"), block("S5"), block("S3"), block("Pass_2"), block("End"), block("Front")),
        "unknown_and_nameless": strip(block("Nope_1"), block(None), block("INVALID"), block("Pass_3")),
        "repeated": strip(block("Pass_1"), block("Pass_1"), block("S5"), block("Pass_1")),
        "other_kinds": strip(tree("FOO", [("BLOCK_IID", v_string("Pass_1"))]), tree("BLOCK_VT", children=[block("S3")])),
        "odd_values": strip(block("Pass_2", INSTANCE=v_double(float("nan"))), tree("BLOCK_VT", [("BLOCK_IID", v_int(7))]),
                            tree("BLOCK_VT", [("BLOCK_IID", v_array([v_string("S5")]))])),
        "other_strip": strip(block("Nope"), kind="fil"),
        "many": strip(*([block("Pass_1")] * 300 + [block(f"X_{i}") for i in range(300)])),
        "bad_truncated": strip(block("Pass_1"), block("S5"))[:17],
    }


def nested_value(depth):
    """An author or settings file whose NAME entry sits beside an entry holding XML, nested
    `depth` levels deep in all (PROPERTIES and VALUE counted)."""
    inner = "<n>" * (depth - 2) + "</n>" * (depth - 2)
    return ('<PROPERTIES><VALUE name="NAME" val="Mallory"/><VALUE name="DEEP">' + inner
            + "</VALUE></PROPERTIES>").encode("utf-8")


def author_file_seeds():
    """Author property files: the framework's XML form, its binary forms, and what is neither."""
    def xml(value):
        return ('<?xml version="1.0" encoding="UTF-8"?>\n<PROPERTIES>\n  <VALUE name="NAME" val="'
                + value + '"/>\n</PROPERTIES>\n').encode("utf-8")

    def binary(pairs, compressed=False):
        body = struct.pack("<i", len(pairs))
        for key, value in pairs:
            body += text(key) + text(value)
        if compressed:
            return b"CPRP" + zlib.compress(body)
        return b"PROP" + body

    return {
        "valid_name": xml("Ada Lovelace"),
        "valid_unsafe_name": xml("a/b:c?" + "x" * 60),
        "valid_nothing_usable": xml("&quot;#@,;:&lt;&gt;*^|?\\/"),
        "valid_other_entries": b'<PROPERTIES><VALUE name="OTHER" val="1"/><VALUE name=""/></PROPERTIES>',
        "valid_binary": binary([("NAME", "Grace")]),
        "valid_binary_compressed": binary([("NAME", "Emmy")], compressed=True),
        "bad_binary_count": b"PROP" + struct.pack("<i", 0x7FFFFFFF) + b"NAME\0",
        "bad_xml": b"<PROPERTIES><VALUE name=\"NAME\" val=\"cut",
        "bad_other_root": b'<OTHER><VALUE name="NAME" val="x"/></OTHER>',
        "bad_nul_in_text": xml("Ada") + b"\0" + xml("Grace"),
        "empty": b"",
        # found by fuzzing: the framework's XML reader runs past text that is not valid UTF-8
        "found_invalid_utf8_in_xml": b"<PROPERTIES><E AnaLVUme=_cxx" + b"\xff" * 10,
        # found by fuzzing: the framework's XML reader never returns from this escape
        "found_endless_escape": b'<?xF@-8"?>\n<PROPERTIES>="NAME"S><VALCPROP\x1d<??>\nN><VALQE na>="&<Vq;ALR&',
        # found by fuzzing: nor from a processing instruction followed by text
        "found_endless_instruction": b'<?xml version="1.0" encoding="UTF-8"?>\n<PRoPERTIES>\n  <VALUE name="NAME" '
        b'val="&quot;t;&gt;*^|?\\/"/>\n<??>Rd<xTIES>\n',
        "bad_declared_entity": b'<!DOCTYPE PROPERTIES [<!ENTITY who "Mallory">]><PROPERTIES><VALUE name="NAME" val="&who;"/>'
        b"</PROPERTIES>",
        # the binary form's count made of text: the framework would loop over it for minutes
        "bad_binary_count_as_text": b"PROP\x7f\x7f\x7f\x7fNAME",
        # the framework's XML reader recurses per nested element: 64 levels are read, 65 are not
        "valid_nested_at_bound": nested_value(64),
        "bad_nested_past_bound": nested_value(65),
    }


def settings_file_seeds():
    """Settings files: the XML form with every kind of key, mixed case, values that are XML, and
    what is not a settings file (the author file's bad inputs hold for it as well)."""
    def xml(*pairs):
        body = "".join('  <VALUE name="%s" val="%s"/>\n' % pair for pair in pairs)
        return ('<?xml version="1.0" encoding="UTF-8"?>\n<PROPERTIES>\n' + body + "</PROPERTIES>\n").encode("utf-8")

    seeds = {
        "valid_all_keys": xml(("DISABLE_OPEN_GL", "0"), ("DEFAULT_UI_SCALE", "1.25"), ("IGNORE_STORED_UI_SIZE", "1"),
                              ("REMEMBER_UI_DIMENSIONS", "0"), ("INIT_PATCH", "/tmp/x.gravok"),
                              ("LAST_AUDIO_IMPORT_DIR", "/tmp"), ("LAST_TUTORIAL", ""),
                              ("LAST_USER_PRESET_SUBDIR", "Pads &amp; Leads"), ("SHOW_TOOLTIPS", "0"),
                              ("USER_PATCH_SAVE_DIR", "/tmp/presets"), ("HighContrastMode", "true")),
        "valid_mixed_case": xml(("highcontrastmode", "1"), ("Default_UI_Scale", "nan"), ("default_ui_scale", "1e308")),
        "valid_xml_value": b'<PROPERTIES><VALUE name="X"><INNER a="1"/></VALUE><VALUE name=""/></PROPERTIES>',
        "valid_many": xml(*[("KEY_%d" % i, str(i)) for i in range(500)]),
        # more elements than the reader builds, though well within the size bound
        "bad_too_many_elements": ("<PROPERTIES>" + "<e/>" * 10000 + "</PROPERTIES>").encode("utf-8"),
    }
    for name, data in author_file_seeds().items():
        if name.startswith(("bad_", "found_", "empty")):
            seeds[name] = data
    return seeds


def preset_info_seeds():
    """Preset files: the metadata in the root header among other properties, only in the state
    part, with two root properties, files that are no tree or lack parts, and heads with truncated
    data, forged sizes and counts, repeated keys and an empty name."""
    tags = ("Q_TAGS", v_array([v_string("PAD"), v_string("DARK")]))
    notes = ("Q_NOTES", v_string("Low and slow"))
    author = ("Q_AUTHOR", v_string("Ada"))
    meta = tree("KELB_SPECIFIC_STATE", [("AUTHOR_NAME", v_string("Bo")), ("PRESET_INFO", v_string("n")),
                                        ("TAG_LIST", v_array([v_string("KEYS")]))])
    parts = tree("PARTS", [], [meta])
    quick = tree("Kelb_Plugin", [("version", v_int(3)), author, ("blob", v_binary(b"\0" * 32)), tags,
                                 notes, ("ratio", v_double(0.5))], [parts])
    head = text("Kelb_Plugin") + cint(3)
    return {
        "quick": quick,
        "full": tree("Kelb_Plugin", [("a", v_int(1)), ("b", v_int(2)), ("c", v_int(3))], [parts]),
        "no_author_in_part": tree("Kelb_Plugin", [], [tree("PARTS", [], [tree("KELB_SPECIFIC_STATE")])]),
        "two_root_properties": tree("Kelb_Plugin", [tags, notes], [parts]),
        "no_parts": tree("Kelb_Plugin", [("a", v_int(1))]),
        "no_state_part": tree("Kelb_Plugin", [], [tree("PARTS", [], [tree("OTHER")])]),
        "other_type": tree("Other_Plugin", [tags, notes, author], [parts]),
        "not_a_tree": b"RIFF\x24\x00\x00\x00WAVEfmt ",
        "truncated": quick[: len(quick) // 2],
        "huge_string": head + text("Q_TAGS") + cint(0x7FFFFFFF) + b"\x05x\0",
        "huge_binary": head + text("Q_NOTES") + cint(0x7FFFFFFF) + b"\x08ab",
        "huge_array": head + text("Q_TAGS") + cint(10) + b"\x07" + cint(0x7FFFFFFF),
        "count_beyond_data": text("Kelb_Plugin") + cint(0x7FFFFFFF) + text("Q_TAGS") + v_array([]),
        "repeated_keys": text("Kelb_Plugin") + cint(4) + text(tags[0]) + tags[1] + text(notes[0]) + notes[1]
        + text(author[0]) + author[1] + text("Q_AUTHOR") + v_string("Second") + cint(0),
        "empty_name": text("Kelb_Plugin") + cint(5) + text(tags[0]) + tags[1] + text(notes[0]) + notes[1]
        + text(author[0]) + author[1] + b"\0\xff\xff",
    }


def collection_file_seeds():
    """Collection files: as the product writes them, as editors write them (LF, lone CR, a final
    line end, blank lines), and bytes that are no UTF-8."""
    paths = ["USER:Keys:WARM PAD.gravok", "PACKS:Deep:BASS.gravok", "FACTORY:INIT.gravok"]
    return {
        "written": "\r\n".join(paths).encode("utf-8"),
        "lf_trailing": ("\n".join(paths) + "\n").encode("utf-8"),
        "lone_cr_blank": "\r\r".join(paths).encode("utf-8"),
        "unicode": "USER:Gr\u00e4vok \u266a:PAD \U0001f3b9.gravok".encode("utf-8"),
        "malformed_utf8": b"USER:\xff\xfe\xc3(\xe2\x82:A.gravok\r\n\xf0\x9f",
        "zero_bytes": b"USER:A\0.gravok\n\0\0",
        "empty_lines": b"\n\r\n\r",
    }


def user_stats_seeds():
    """Usage-statistics files: as the product writes them (CR LF, indented), on one line, with
    counts as doubles and repeated keys, and what is not of the stored form: another mark, arrays
    of different lengths, objects, deep nesting, escapes and bytes that are no UTF-8."""
    written = '[\r\n  6327822, \r\n  [\r\n    "Add Module", \r\n    "Change Param"\r\n  ], \r\n  [\r\n    3, \r\n    12\r\n  ]\r\n]'
    return {
        "valid_written": written.encode("utf-8"),
        "valid_one_line": b'[6327822, ["Change Param"], [2]]',
        "valid_doubles_repeats": b'[6327822.0, ["x", "x", "\\u00e4 \\"q\\""], [3.0, 1e30, -4]]',
        "valid_empty": b"[6327822, [], []]",
        "bad_mark": b'[6327821, ["x"], [1]]',
        "bad_lengths": b'[6327822, ["x", "y"], [1]]',
        "bad_object": b'{"6327822": [["x"], [1]]}',
        "bad_nesting": b"[" * 5000,
        "bad_nested_strings": b'[6327822, ["[[[[[[[[[["], [[[[[[[[[[1]]]]]]]]]]]',
        "bad_truncated": written.encode("utf-8")[:30],
        "bad_utf8": b'[6327822, ["\xff\xfe\xc3("], [1]]',
        "empty": b"",
    }


def drag_text_seeds():
    """Text a host drags onto a drop zone: the document the Steinberg hosts send, names in other
    letter case, blanks and escapes in the name, the name one level too deep, other documents,
    and what must never reach the XML reader whole: declarations and entities, text beyond the
    size cap, more elements than the cap, processing instructions between text."""
    def doc(body, head='<?xml version="1.0" encoding="UTF-8"?>\n'):
        return (head + body).encode("utf-8")

    name = "/Users/ada/Music/Drums/kick 01.wav"
    return {
        "valid_cubase": doc('<vst-xml version="1.0"><region id="3" start="0"><filename>%s</filename>'
                            "<length>44100</length></region></vst-xml>" % name),
        "valid_capitals": doc("<VST-XML><REGION><FILENAME>%s</FILENAME></REGION></VST-XML>" % name),
        "valid_blanks_kept": doc("<vst-xml><region><filename>  %s\n</filename></region></vst-xml>" % name),
        "valid_escapes": doc("<vst-xml><region><filename>/a/&amp;b/&#x41;&#66;&lt;c&gt;.wav</filename>"
                             "</region></vst-xml>"),
        "valid_mixed_content": doc("<vst-xml><region><filename>/a/<b>part</b>/c.wav</filename></region></vst-xml>"),
        "valid_second_region": doc("<vst-xml><other/><region/><region><filename>/x.wav</filename></region>"
                                   "</vst-xml>", head=""),
        "valid_unicode": doc("<vst-xml><region><filename>/M\u00fcsik/\u266a \U0001f3b9.aif</filename>"
                             "</region></vst-xml>"),
        "missing_too_deep": doc("<vst-xml><region><clip><filename>/x.wav</filename></clip></region></vst-xml>"),
        "missing_region": doc("<vst-xml><filename>/x.wav</filename></vst-xml>"),
        "other_root": doc("<project><region><filename>/x.wav</filename></region></project>"),
        "not_xml": b"/Users/ada/Music/kick.wav",
        "empty": b"",
        "unclosed": doc("<vst-xml><region><filename>/x.wav"),
        "bad_doctype_entity": b'<?xml version="1.0"?><!DOCTYPE vst-xml [<!ENTITY f SYSTEM "file:///etc/passwd">]>'
        b"<vst-xml><region><filename>&f;</filename></region></vst-xml>",
        "bad_entity_bomb": b'<!DOCTYPE v [<!ENTITY a "aaaaaaaaaa"><!ENTITY b "&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;">'
        b'<!ENTITY c "&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;">]><vst-xml><region><filename>&c;</filename></region></vst-xml>',
        "bad_undeclared_entity": doc("<vst-xml><region><filename>&who;</filename></region></vst-xml>"),
        "bad_cdata": doc("<vst-xml><region><filename><![CDATA[/x.wav]]></filename></region></vst-xml>"),
        "bad_instruction_in_text": doc("<vst-xml><region><?pi x?><filename>/x.wav</filename></region></vst-xml>"),
        "bad_over_size_cap": doc("<vst-xml><region><filename>/" + "a" * (64 * 1024) + ".wav</filename></region>"
                                 "</vst-xml>"),
        "bad_deep_nesting": doc("<vst-xml>" + "<a>" * 3000 + "</a>" * 3000 + "</vst-xml>"),
        "valid_nested_at_bound": doc("<vst-xml><region><filename>/x.wav</filename>" + "<a>" * 62 + "</a>" * 62
                                     + "</region></vst-xml>"),
        "bad_nested_past_bound": doc("<vst-xml><region><filename>/x.wav</filename>" + "<a>" * 63 + "</a>" * 63
                                     + "</region></vst-xml>"),
        "bad_nul": b"<vst-xml><region><filename>/x\0.wav</filename></region></vst-xml>",
        "bad_utf8": b"<vst-xml><region><filename>/\xff\xfe\xc3(.wav</filename></region></vst-xml>",
    }


def zip_bytes(entries, compression=zipfile.ZIP_DEFLATED):
    """An archive from (name, bytes, unix mode) entries, written by Python's own ZIP writer."""
    out = io.BytesIO()
    with zipfile.ZipFile(out, "w", compression) as z:
        for name, data, mode in entries:
            info = zipfile.ZipInfo(name, date_time=(2024, 5, 1, 12, 0, 0))
            info.compress_type = compression
            info.create_system = 3
            info.external_attr = mode << 16
            z.writestr(info, data)
    return out.getvalue()


def raw_zip(entries, directory_offset=None, stated_count=None):
    """An archive written record by record: (name, stored bytes, stated size, method, mode)."""
    body = b""
    directory = b""
    for name, stored, size, method, mode in entries:
        raw_name = name.encode("utf-8")
        crc = 0
        offset = len(body)
        body += struct.pack("<IHHHHHIIIHH", 0x04034b50, 20, 0, method, 0, 0x5821, crc, len(stored), size,
                            len(raw_name), 0) + raw_name + stored
        directory += struct.pack("<IHHHHHHIIIHHHHHII", 0x02014b50, 0x031e, 20, 0, method, 0, 0x5821, crc,
                                 len(stored), size, len(raw_name), 0, 0, 0, 0, mode << 16, offset) + raw_name
    count = len(entries) if stated_count is None else stated_count
    start = len(body) if directory_offset is None else directory_offset
    end = struct.pack("<IHHHHIIH", 0x06054b50, 0, 0, count, count, len(directory), start, 0)
    return body + directory + end


def deflated(data):
    z = zlib.compressobj(9, zlib.DEFLATED, -15)
    return z.compress(data) + z.flush()


def pack_install_seeds():
    """Pack files: packs as the product makes them (presets at the top and one folder down), a
    folder "__MACOSX", stored entries, and what a hostile or damaged archive holds: names that
    climb out, absolute names, back slashes, links to files and folders, a file and a folder of
    one name, sizes that lie, a deflate bomb, truncations, a directory offset pointing anywhere,
    more entries stated than present, and bytes that are no archive."""
    preset = b"Kelb_Plugin\0" + b"\0" * 40
    file_mode, link_mode, dir_mode = 0o100644, 0o120777, 0o040755
    good = zip_bytes([("Lead.gravok", preset, file_mode), ("Pads/Soft.gravok", preset, file_mode),
                      ("Pads/Warm.gravok", preset, file_mode)])
    bomb = deflated(b"\0" * 200000)
    return {
        "valid_pack": good,
        "valid_stored": zip_bytes([("A.gravok", preset, file_mode), ("B/C.gravok", preset, file_mode)],
                                  zipfile.ZIP_STORED),
        "valid_folders_and_mac": zip_bytes([("Pads/", b"", dir_mode), ("Pads/Soft.gravok", preset, file_mode),
                                            ("__MACOSX/Pads/._Soft.gravok", b"fork", file_mode)]),
        "valid_replaces_kept": zip_bytes([("../KEPT/Kept.gravok", b"overwritten", file_mode),
                                          ("Good.gravok", preset, file_mode)]),
        "unsafe_climbs": zip_bytes([("../evil.gravok", b"x", file_mode), ("a/../../../../evil.gravok", b"x", file_mode),
                                    ("Good.gravok", preset, file_mode)]),
        "unsafe_absolute": zip_bytes([("/tmp/evil.gravok", b"x", file_mode), ("~/evil.gravok", b"x", file_mode),
                                      ("Good.gravok", preset, file_mode)]),
        "unsafe_back_slashes": raw_zip([("..\\..\\evil.gravok", b"x", 1, 0, file_mode),
                                        ("Good.gravok", preset, len(preset), 0, file_mode)]),
        "unsafe_links": zip_bytes([("Link.gravok", b"../KEPT/Kept.gravok", link_mode), ("Sub", b"/", link_mode),
                                   ("Sub/through.gravok", b"x", file_mode), ("Good.gravok", preset, file_mode)]),
        "unsafe_dot_names": zip_bytes([(".", b"x", file_mode), ("a/..", b"x", file_mode), ("./b.gravok", b"x", file_mode)]),
        "bad_file_then_folder": raw_zip([("A", b"x", 1, 0, file_mode), ("A/B.gravok", b"y", 1, 0, file_mode)]),
        "bad_size_lies": raw_zip([("Bomb.gravok", bomb, 4, 8, file_mode)]),
        "bad_bomb_over_cap": raw_zip([("Bomb.gravok", deflated(b"\0" * 4000000), 4000000, 8, file_mode)]),
        "bad_stream_short": raw_zip([("Short.gravok", bomb[:40], 200000, 8, file_mode)]),
        "bad_truncated_half": good[: len(good) // 2],
        "bad_truncated_end": good[:-10],
        "bad_directory_offset_zero": raw_zip([("A.gravok", b"x", 1, 0, file_mode)], directory_offset=0),
        "bad_directory_offset_past_end": raw_zip([("A.gravok", b"x", 1, 0, file_mode)], directory_offset=0x7fffffff),
        "bad_more_stated_than_present": raw_zip([("A.gravok", b"x", 1, 0, file_mode)], stated_count=500),
        "bad_no_entries": raw_zip([]),
        "bad_not_zip": b"PK\x03\x04 this is not really an archive",
        "empty": b"",
    }


def lfo_preset_seeds():
    """LFO preset files: a saved preset, one with grids off and one with the unchanged marks,
    missing values, switches and grids of other kinds or not finite, a shape past the point limit,
    a shape that is no array, another root, and cut or empty bytes."""
    shape_tag, point_tag = 8593248.33, 2473187.314

    def shape(points, count=None):
        items = [v_double(shape_tag), v_int(len(points) if count is None else count)]
        items += [v_array([v_double(point_tag)] + [v_double(c) for c in p]) for p in points]
        return v_array(items)

    sine = shape([(0, 0.5, -1), (0.25, 1, 1), (0.5, 0.5, -1), (0.75, 0, 1), (1, 0.5, 0)])

    def lfo(mseg=sine, retrig=v_double(1.0), bipolar=v_double(0.0), snap=v_int(8), vsnap=v_int(16), root="LFO"):
        props = [(name, value) for name, value in (("MSEG", mseg), ("RETRIG", retrig), ("BIPOLAR", bipolar),
                                                   ("SNAP", snap), ("VSNAP", vsnap)) if value is not None]
        return tree(root, props)

    long_points = [v_array([v_int(0), v_int(i % 2), v_int(1 - i % 2), v_int(0)]) for i in range(4200)]
    saved = lfo()
    return {
        "valid_saved": saved,
        "valid_grids_off": lfo(snap=v_int(-1), vsnap=v_int(-1)),
        "valid_unchanged_marks": lfo(retrig=v_double(-1.0), bipolar=v_double(-1.0), snap=v_int(-2), vsnap=v_int(-2)),
        "valid_missing_values": lfo(retrig=None, bipolar=None, snap=None, vsnap=None),
        "valid_no_shape": lfo(mseg=None),
        "valid_void_shape": lfo(mseg=v_void()),
        "valid_int_switches": lfo(retrig=v_int(1), bipolar=v_bool(True), snap=v_int64(12), vsnap=v_double(24.0)),
        "valid_huge_grid": lfo(snap=v_int(2147483647), vsnap=v_int(-2147483648)),
        "valid_count_lies": lfo(mseg=shape([(0, 0, 0), (1, 1, 0)], count=100000)),
        "valid_short_points": lfo(mseg=v_array([v_double(shape_tag), v_int(2), v_array([v_int(0)]), v_string("x")])),
        "valid_over_long_shape": lfo(mseg=v_array([v_double(shape_tag), v_int(4200)] + long_points)),
        "valid_nan_point": lfo(mseg=shape([(0, float("nan"), 0), (1, float("inf"), 0)])),
        "bad_nan_snap": lfo(snap=v_double(float("nan"))),
        "bad_huge_snap": lfo(snap=v_double(1e300)),
        "bad_snap_past_int": lfo(vsnap=v_int64(1 << 40)),
        "bad_text_snap": lfo(snap=v_string("8")),
        "bad_infinite_retrig": lfo(retrig=v_double(float("inf"))),
        "bad_array_bipolar": lfo(bipolar=v_array([v_int(1)])),
        "bad_text_shape": lfo(mseg=v_string("ramp")),
        "bad_binary_shape": lfo(mseg=v_binary(b"\x00\x01")),
        "bad_other_root": lfo(root="OSC"),
        "bad_cut": saved[: len(saved) // 2],
        "bad_empty": b"",
    }


def write_corpus(name, seeds):
    folder = os.path.join(CORPUS, name)
    os.makedirs(folder, exist_ok=True)
    for seed_name, data in seeds.items():
        with open(os.path.join(folder, seed_name), "wb") as f:
            f.write(data)
    print(f"{name}: {len(seeds)} seeds in {os.path.relpath(folder, ROOT)}")


def main():
    write_corpus("host_state", host_state_seeds())
    write_corpus("tree_file", tree_file_seeds())
    write_corpus("stored_param_values", stored_param_values_seeds())
    write_corpus("midi_stream", midi_stream_seeds())
    write_corpus("decomposition_set", decomposition_set_seeds())
    write_corpus("grain_set", grain_set_seeds())
    write_corpus("modal_bank", modal_bank_seeds())
    write_corpus("playback_sample", playback_sample_seeds())
    write_corpus("sample_data", sample_data_seeds())
    write_corpus("sample_file", sample_file_seeds())
    write_corpus("setup_file", setup_file_seeds())
    write_corpus("decomposition", decomposition_seeds())
    write_corpus("host_blob", host_blob_seeds())
    write_corpus("state_reducer", state_reducer_seeds())
    write_corpus("author_file", author_file_seeds())
    write_corpus("settings_file", settings_file_seeds())
    write_corpus("preset_info", preset_info_seeds())
    write_corpus("collection_file", collection_file_seeds())
    write_corpus("block_strip", block_strip_seeds())
    write_corpus("user_stats", user_stats_seeds())
    write_corpus("drag_text", drag_text_seeds())
    write_corpus("pack_install", pack_install_seeds())
    write_corpus("lfo_preset", lfo_preset_seeds())
    return 0


if __name__ == "__main__":
    sys.exit(main())
