/*
 * Adds up the modulations of one parameter, each source's value times the ranged value of its
 * depth, per voice and as two voice-independent totals. The constructor does all the checking, so
 * the sums can walk both lists by one index and dereference every entry without a test.
 */
#include "params/modulated_value.h"

namespace tlvn
{

ModValueOffsetComputer::ModValueOffsetComputer (juce::Array<std::shared_ptr<IModSrc>> sources,
                                                juce::Array<std::shared_ptr<ModulationDepthParam>> depths)
{
    // The audio thread walks both lists by one index and calls through every entry.
    jassert (sources.size() == depths.size());
    const int n = juce::jmin (sources.size(), depths.size());
    _sources.ensureStorageAllocated (n);
    _depths.ensureStorageAllocated (n);

    for (int j = 0; j < n; ++j)
    {
        // A bad pair is left out of both lists, which keeps them aligned: if pair 1 of 0..2 has no
        // depth, pair 2 moves to position 1 in each.
        if (sources[j] == nullptr || depths[j] == nullptr)
        {
            jassertfalse;
            continue;
        }
        _sources.add (sources[j]);
        _depths.add (depths[j]);
    }
}

float ModValueOffsetComputer::AT_voice_sum (Voice* voice) const noexcept
{
    float sum = 0.0f;
    for (int j = 0; j < _sources.size(); ++j)
        sum += _depths.getReference (j)->get_ranged_value() * _sources.getReference (j)->get_value (voice);
    return sum;
}

void ModValueOffsetComputer::AT_global_sums (float& aggregate, float& anticipated) const noexcept
{
    // The totals are overwritten, not added to, so an empty computer yields 0 for both.
    aggregate = 0.0f;
    anticipated = 0.0f;
    for (int j = 0; j < _sources.size(); ++j)
    {
        const float depth = _depths.getReference (j)->get_ranged_value();
        const auto& source = *_sources.getReference (j);
        aggregate += depth * source.get_agg_value();
        anticipated += depth * source.get_anticipated_value();
    }
}

ModulatedValue::ModulatedValue (int num_voices)
{
    _offset_computer.init_with (std::make_shared<ModValueOffsetComputer>());
    _voice_offsets.resize (juce::jmax (0, num_voices));
}

} // namespace tlvn
