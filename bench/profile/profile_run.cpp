// The playing the profile-guided build learns from (scripts/profile_build.sh): the product
// processor on the factory default patch, played as a player would, at the block sizes and rates
// hosts use. Built against the instrumented library, it records which code runs and how often;
// the product is then compiled again from that record, with the engine's hot code laid out
// together and its rare paths moved aside. The notes, chords, releases, wheels and bends here
// are this program's own, not the benchmarks' measured cases.
//
// Runs without a screen and writes nothing outside a home folder of its own, removed at exit.

#include "../own_home.h"
#include "core/the_vst.h"
#include "the_plugin/factory_patch.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_events/juce_events.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <vector>

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter();

namespace profile_run
{

/** One host session: a processor at a rate, fed blocks whose sizes come from `sizes` in turn. */
class Session
{
public:
    Session (double sample_rate, std::vector<int> block_sizes)
        : rate (sample_rate)
        , sizes (std::move (block_sizes))
    {
        int largest = 1;
        for (int s : sizes)
            largest = std::max (largest, s);
        processor.reset (createPluginFilter());
        processor->setRateAndBufferSizeDetails (rate, largest);
        processor->prepareToPlay (rate, largest);
        buffer.setSize (2, largest);
    }

    ~Session() { processor->releaseResources(); }

    /** Renders `seconds` of audio; `event (sample, midi, block)` adds the events of each block
        starting at that sample. */
    template <typename Events>
    void play (double seconds, Events&& event)
    {
        const auto end = (juce::int64) (seconds * rate);
        for (juce::int64 done = 0; done < end;)
        {
            const int n = (int) std::min<juce::int64> (sizes[next++ % sizes.size()], end - done);
            midi.clear();
            event (done, midi, n);
            buffer.setSize (2, n, false, false, true);
            buffer.clear();
            processor->processBlock (buffer, midi);
            done += n;
        }
    }

    void silence (double seconds)
    {
        play (seconds, [] (juce::int64, juce::MidiBuffer&, int) {});
    }

    /** An event at `at` seconds goes into the block that holds that sample. */
    bool in_block (double at, juce::int64 start, int n, int& offset) const
    {
        const auto sample = (juce::int64) (at * rate);
        offset = (int) (sample - start);
        return sample >= start && sample < start + n;
    }

    const double rate;

private:
    std::vector<int> sizes;
    size_t next = 0;
    std::unique_ptr<juce::AudioProcessor> processor;
    juce::AudioBuffer<float> buffer;
    juce::MidiBuffer midi;
};

/** A phrase: one note, a chord of four with the wheels moving, a full chord of eight held as a
    pad is held, runs of overlapping notes past the voice count, each let go into its release. */
void phrase (Session& s)
{
    int offset = 0;
    s.play (3.5, [&] (juce::int64 start, juce::MidiBuffer& midi, int n) {
        if (s.in_block (0.0, start, n, offset))
            midi.addEvent (juce::MidiMessage::noteOn (1, 57, 0.7f), offset);
        if (s.in_block (3.0, start, n, offset))
            midi.addEvent (juce::MidiMessage::noteOff (1, 57), offset);
    });

    s.play (2.5, [&] (juce::int64 start, juce::MidiBuffer& midi, int n) {
        for (int k = 0; k < 4; ++k)
            if (s.in_block (0.02 * k, start, n, offset))
                midi.addEvent (juce::MidiMessage::noteOn (1, 48 + 4 * k, 0.5f + 0.1f * (float) k), offset);
        const double t = (double) start / s.rate;
        if (t > 0.3 && t < 1.6 && (start / 256) % 4 == 0)
        {
            midi.addEvent (juce::MidiMessage::pitchWheel (1, 8192 + (int) (2000.0 * std::sin (t * 5.0))), 0);
            midi.addEvent (juce::MidiMessage::controllerEvent (1, 1, (int) (64.0 + 60.0 * std::sin (t * 3.0))), 0);
        }
        if (s.in_block (1.8, start, n, offset))
            for (int k = 0; k < 4; ++k)
                midi.addEvent (juce::MidiMessage::noteOff (1, 48 + 4 * k), offset);
    });

    s.play (8.0, [&] (juce::int64 start, juce::MidiBuffer& midi, int n) {
        for (int k = 0; k < 8; ++k)
            if (s.in_block (0.01 * k, start, n, offset))
                midi.addEvent (juce::MidiMessage::noteOn (1, 40 + 3 * k, 0.8f), offset);
        if (s.in_block (7.0, start, n, offset))
            for (int k = 0; k < 8; ++k)
                midi.addEvent (juce::MidiMessage::noteOff (1, 40 + 3 * k), offset);
    });

    s.play (3.0, [&] (juce::int64 start, juce::MidiBuffer& midi, int n) {
        for (int k = 0; k < 40; ++k)
        {
            const int key = 36 + (k * 7) % 48;
            if (s.in_block (0.06 * k, start, n, offset))
                midi.addEvent (juce::MidiMessage::noteOn (1, key, 0.4f + 0.015f * (float) k), offset);
            if (s.in_block (0.06 * k + 0.45, start, n, offset))
                midi.addEvent (juce::MidiMessage::noteOff (1, key), offset);
        }
    });
    s.silence (1.0);
}

} // namespace profile_run

int main()
{
    const tlvn::bench::OwnHome home ("tlvn_profile_home");
    juce::ScopedJuceInitialiser_GUI juce_runtime;
    if (! tlvn::FactoryPatch::write_default_patch (tlvn::TheVST::get_plugin_factory_dir()))
    {
        std::fprintf (stderr, "the factory default patch could not be written\n");
        return 1;
    }

    // Rates and block sizes as hosts choose them, and a host that splits its blocks at events.
    const struct
    {
        double rate;
        std::vector<int> sizes;
    } sessions[] = {
        { 48000.0, { 32 } },
        { 44100.0, { 64 } },
        { 48000.0, { 256 } },
        { 96000.0, { 128 } },
        { 48000.0, { 1, 7, 16, 3, 32, 5, 12, 4 } },
    };
    for (const auto& session : sessions)
    {
        profile_run::Session s (session.rate, session.sizes);
        s.silence (0.1);
        profile_run::phrase (s);
    }
    return 0;
}
