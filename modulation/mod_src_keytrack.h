#pragma once

#include "modulation/linear_curve.h"
#include "params/mod_src.h"

#include <memory>
#include <vector>

namespace tlvn
{

/** The keytrack source "KEYTRACK": at a note start, the note number scaled to 0..1 through the
    curve stored in the source's "LINEAR_CURVE" property, held for the voice until its next
    note. Pitch bend and glide play no part. */
class ModSrcKeytrack : public IModSrc
{
public:
    static IModSrc* factory (juce::ValueTree tree, juce::String object_id, const ModSrcEnvironment& environment);

    ModSrcKeytrack (juce::ValueTree tree, juce::String object_id, const ModSrcEnvironment& environment);

    juce::String get_type() const override { return "KEYTRACK"; }
    bool is_bipolar() const override { return false; }

    void on_note_started (Voice* voice) override;

    /** The value is taken at the note's start: no sub-block hook has work. */
    bool AT_has_voice_work (std::uint64_t) noexcept override { return false; }

    /** The voice's value; in mono mode the value of the voice that started the latest note. */
    float get_value (Voice* voice) const override;

    /** In mono mode the latest voice's value, else the largest value of the active voices. */
    float get_agg_value() const override;

    float get_held (int voice_index) const noexcept
    {
        return juce::isPositiveAndBelow (voice_index, (int) _values.size()) ? _values[(size_t) voice_index].load()
                                                                            : 0.0f;
    }

    juce::ValueTree _tree;
    std::vector<Atom<float>> _values;
    std::shared_ptr<LinearCurve> _curve;
};

} // namespace tlvn
