// The factory default patch renders the same samples in every build: a chord of eight notes and
// a single note, started, held and let go, at 48 kHz in blocks of 32 and of 7, against the bits
// the engine has always given them. Speed work (a reordered loop, a wider vector build, a build
// guided by a recorded profile) must leave these bits as they are; a change of sound changes
// the figures here on purpose, and only then.

#include "core/the_vst.h"
#include "the_plugin/factory_patch.h"
#include "support/instance_fixture.h"

#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <cstdio>

namespace tlvn
{
namespace default_patch_render_test
{

using DefaultPatchRender = test::FreshInstanceFolders;

/** FNV-1a over the bits of every sample, left and right in turn. */
struct Digest
{
    void add (float x) noexcept
    {
        auto bits = std::bit_cast<std::uint32_t> (x);
        for (int b = 0; b < 4; ++b, bits >>= 8)
            value = (value ^ (bits & 0xffu)) * 0x100000001b3ull;
    }

    std::uint64_t value = 0xcbf29ce484222325ull;
};

/** The default patch played in blocks of `block`: eight notes one block apart, held for 0.6 s
    and let go, then one note held for 0.4 s and let go, each into 0.3 s of release. */
std::uint64_t render (int block)
{
    EXPECT_TRUE (FactoryPatch::write_default_patch (TheVST::get_plugin_factory_dir()));
    test::Instance instance;
    auto& processor = *instance.processor;
    constexpr double rate = 48000.0;
    processor.setRateAndBufferSizeDetails (rate, block);
    processor.prepareToPlay (rate, block);
    juce::AudioBuffer<float> buffer (2, block);
    juce::MidiBuffer midi;
    Digest digest;

    struct Event
    {
        int sample;
        juce::MidiMessage message;
    };
    std::vector<Event> events;
    const int start = 16 * block; // after the all-notes-off chunks that end the load of the patch
    for (int k = 0; k < 8; ++k)
    {
        events.push_back ({ start + k * 32 + 3, juce::MidiMessage::noteOn (1, 36 + 5 * k, 0.5f + 0.05f * (float) k) });
        events.push_back ({ start + (int) (0.6 * rate) + k * 11, juce::MidiMessage::noteOff (1, 36 + 5 * k) });
    }
    const int second = start + (int) (0.9 * rate);
    events.push_back ({ second, juce::MidiMessage::noteOn (1, 69, 0.9f) });
    events.push_back ({ second + (int) (0.4 * rate), juce::MidiMessage::noteOff (1, 69) });
    const int end = second + (int) (0.7 * rate);

    for (int done = 0; done < end; done += block)
    {
        midi.clear();
        for (const auto& e : events)
            if (e.sample >= done && e.sample < done + block)
                midi.addEvent (e.message, e.sample - done);
        buffer.clear();
        processor.processBlock (buffer, midi);
        for (int i = 0; i < block; ++i)
        {
            digest.add (buffer.getSample (0, i));
            digest.add (buffer.getSample (1, i));
        }
    }
    processor.releaseResources();
    return digest.value;
}

TEST_F (DefaultPatchRender, GivesTheSameBitsInEveryBuild)
{
    const struct
    {
        int block;
        std::uint64_t digest;
    } cases[] = {
        { 32, 0x79ed41bd60099931ull },
        { 7, 0x28fd45cf691eeccfull },
    };
    for (const auto& c : cases)
    {
        const auto digest = render (c.block);
        std::printf ("blocks of %d: 0x%016llx\n", c.block, (unsigned long long) digest);
        EXPECT_EQ (digest, c.digest) << "blocks of " << c.block;
    }
}

} // namespace default_patch_render_test
} // namespace tlvn
