#pragma once

#include "params/float_value.h"
#include "params/param_registry.h"
#include "params/plugin_param.h"
#include "resynth/playback_fixtures.h"
#include "support/instance_fixture.h"
#include "the_plugin/the_model.h"
#include "the_plugin/the_synth.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

namespace tlvn::test
{

/** A parameter change at a block of a render: the parameter's id and its value in its range. */
struct ParamChange
{
    int at_block;
    const char* id;
    float ranged;
};

inline void set_ranged (TheModel& model, const char* id, float ranged)
{
    const auto param = model.get_param_registry()->get_param (id);
    ASSERT_NE (param, nullptr) << id;
    param->value->set_value_01_wo_um (param->value->convert_to_01 (ranged));
}

/** Plays `blocks` blocks of 32 samples at 48 kHz through the instance, with a small synthetic
    sample on the oscillator (the placeholder plays silence, which would hide any difference):
    each change at its block, `notes (b, midi)` gives block b's MIDI. Returns left and right of
    every block in turn. */
template <typename Notes>
std::vector<float> play (Instance& instance, int blocks, const std::vector<ParamChange>& changes, Notes&& notes)
{
    constexpr double rate = 48000.0;
    constexpr int block = 32;
    auto& model = instance.model();
    auto& processor = *instance.processor;
    model._synth->_samples[0].set_next (std::make_shared<Wt4Sample> (synthetic_set (false)));
    processor.setRateAndBufferSizeDetails (rate, block);
    processor.prepareToPlay (rate, block);

    std::vector<float> samples;
    juce::AudioBuffer<float> buffer (2, block);
    juce::MidiBuffer midi;
    for (int b = 0; b < blocks; ++b)
    {
        for (const auto& change : changes)
            if (change.at_block == b)
                set_ranged (model, change.id, change.ranged);
        midi.clear();
        notes (b, midi);
        buffer.clear();
        processor.processBlock (buffer, midi);
        for (int ch = 0; ch < 2; ++ch)
            samples.insert (samples.end(), buffer.getReadPointer (ch), buffer.getReadPointer (ch) + block);
    }
    return samples;
}

/** Two renders of one case that must agree to the last bit (left and right of every 32-sample
    block in turn): they do, and the first plays something. `a_name` and `b_name` say how each
    was made. */
inline void expect_same_bits (const std::vector<float>& a, const std::vector<float>& b, const char* a_name,
                              const char* b_name)
{
    ASSERT_EQ (a.size(), b.size());
    float peak = 0.0f;
    size_t first_difference = a.size();
    for (size_t i = 0; i < a.size() && first_difference == a.size(); ++i)
    {
        peak = std::max (peak, std::abs (b[i]));
        if (std::memcmp (&a[i], &b[i], sizeof (float)) != 0)
            first_difference = i;
    }
    EXPECT_GT (peak, 1e-3f) << "the case plays nothing";
    EXPECT_EQ (first_difference, a.size()) << "block " << first_difference / 64 << ": " << a[first_difference] << " "
                                           << a_name << ", " << b[first_difference] << " " << b_name;
}

} // namespace tlvn::test
