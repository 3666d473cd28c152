#!/usr/bin/env python3
"""Writes the seed corpus of the fuzz targets under tests/fuzz/corpus/.

The seeds are encoded here by hand from the binary value-tree format, independently of JUCE's
writer, so they include forms no writer produces. Run it again after changing a seed; the
files it writes are committed.
"""

import os
import struct
import sys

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
    return 0


if __name__ == "__main__":
    sys.exit(main())
