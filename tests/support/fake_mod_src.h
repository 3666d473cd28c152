#pragma once

#include "params/float_value.h"
#include "params/mod_src.h"
#include "params/voice.h"
#include "state/ids.h"

#include <array>
#include <atomic>
#include <memory>

namespace tlvn::test
{

/** A modulation source whose values the test sets: one per voice (up to 24), the aggregate and
    the anticipated value; its kind is `type`. */
struct FakeModSrc : IModSrc
{
    float get_value (Voice* voice) const override { return per_voice[size_t (voice->_index)].load(); }
    float get_agg_value() const override { return aggregate.load(); }
    float get_anticipated_value() const override { return anticipated.load(); }
    juce::String get_type() const override { return type; }

    juce::String type { "FAKE" };

    std::array<std::atomic<float>, 24> per_voice {};
    std::atomic<float> aggregate { 0.0f };
    std::atomic<float> anticipated { 0.0f };
};

/** The depth of a modulation, on a "MOD" node of its own. */
inline std::shared_ptr<ModulationDepthParam> make_depth (float depth)
{
    juce::ValueTree node (ID::MODULATION_TYPE_ID);
    node.setProperty (ID::VALUE, depth, nullptr);
    return std::make_shared<ModulationDepthParam> (node, "mod_depth", nullptr);
}

/** Voices numbered as the synthesizer numbers them. */
struct Voices
{
    explicit Voices (int count)
    {
        for (int i = 0; i < count; ++i)
            (voices[size_t (i)] = std::make_unique<Voice>())->_index = i;
    }

    Voice* operator[] (int index) const { return voices[size_t (index)].get(); }

    std::array<std::unique_ptr<Voice>, 24> voices;
};

} // namespace tlvn::test
