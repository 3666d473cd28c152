// Host MIDI through the note processors of the MIDI chain: the transformers, the MPE memory,
// the arpeggiator and the note cleaner, with settings taken from the input.
//
// Input: 16 setting bytes, then events. An event is a position byte (signed, so positions
// before and after the block occur too), a length byte and that many message bytes (1 to 8).
// Length bytes that are multiples of 9 end the block; 0xff switches the arpeggiator over and
// 0xfe is a MIDI panic.

#include "dsp/midi/arpeggiator.h"
#include "dsp/midi/note_cleaner.h"
#include "dsp/midi/note_transformer.h"

#include <cstdint>

namespace
{

constexpr int block_size = 32;

void check_tracker (const tlvn::KeyTracker& keys)
{
    if (keys.channels != tlvn::KeyTracker::num_channels || keys.notes != tlvn::KeyTracker::num_notes)
        __builtin_trap();
}

/** Every note message a processor writes carries valid data bytes. */
void check_output (const juce::MidiBuffer& buffer)
{
    for (const auto e : buffer)
    {
        const int high = e.data[0] & 0xf0;
        if ((high == 0x80 || high == 0x90) && e.numBytes == 3 && (e.data[1] > 127 || e.data[2] > 127))
            __builtin_trap();
    }
}

struct Chain
{
    tlvn::RememberMPE mpe;
    tlvn::MPChord chord;
    tlvn::MPScale scale;
    tlvn::MPTransposer transposer;
    tlvn::ClassicArp arp;
    tlvn::NoteCleaner cleaner;

    explicit Chain (const uint8_t* s)
    {
        chord.on = (s[0] & 1) != 0;
        for (int k = 0; k < 6; ++k)
            chord.intervals[k] = (int8_t) s[1 + k];
        scale.on = (s[0] & 2) != 0;
        scale.mask = s[7] | (s[8] << 8);
        transposer.on = (s[0] & 4) != 0;
        transposer.transpose = (int8_t) s[9];
        arp.enabled = (s[0] & 8) != 0;
        arp.set_retrigger_mode ((s[0] >> 4) & 3);
        arp.bar_sync = (s[0] & 0x40) != 0;
        arp.octaves = s[10] % 6;
        arp.steps = tlvn::ClassicArp::steps_for_setting ((float) s[11] / 4.0f);
        arp.gate = (float) s[12] / 32.0f;
        arp.pattern = (float) s[13] / 255.0f;
        arp.set_sample_rate (44100.0);
        arp.set_tempo (s[14] % 49, 2.0 * s[15]); // 0 included: a tempo without a usable tic length
    }

    void run_block (juce::MidiBuffer& midi)
    {
        mpe.process (midi);
        chord.process (midi);
        scale.process (midi);
        transposer.process (midi);
        const tlvn::NoteTransformer* transformers[] { &chord, &scale, &transposer };
        for (const auto* t : transformers)
        {
            check_tracker (t->keys);
            if (t->count < 0 || (size_t) t->count > t->mappings.size())
                __builtin_trap();
        }
        check_output (midi);

        arp.process (midi, block_size);
        check_output (midi);
        cleaner.process (midi);
        check_output (midi);
        for (int c = 0; c <= 20; ++c)
            if (mpe.get_pressure (c - 2) < 0 || mpe.get_pressure (c - 2) > 16383)
                __builtin_trap();
    }

    void panic()
    {
        chord.panic();
        scale.panic();
        transposer.panic();
        arp.panic();
        cleaner.keys.clear();
    }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    constexpr size_t settings = 16;
    if (size < settings)
        return 0;

    Chain chain (data);
    juce::MidiBuffer midi;
    size_t at = settings;
    while (at < size)
    {
        midi.clear();
        while (at + 1 < size)
        {
            const auto pos = (int8_t) data[at];
            const uint8_t len = data[at + 1];
            at += 2;
            if (len == 0xff)
                chain.arp.enabled = ! chain.arp.enabled;
            else if (len == 0xfe)
                chain.panic();
            else if (len % 9 == 0)
                break;
            else
            {
                const size_t n = std::min<size_t> (len % 9, size - at);
                if (n > 0)
                    midi.addEvent (data + at, (int) n, pos);
                at += n;
            }
        }
        chain.run_block (midi);
        if (at + 1 >= size)
            break;
    }

    // Switching everything off and releasing what is left must end cleanly too.
    chain.arp.enabled = false;
    midi.clear();
    chain.run_block (midi);
    chain.cleaner.release (midi);
    check_output (midi);
    return 0;
}
