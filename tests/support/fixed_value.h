#pragma once

#include "params/float_value.h"

namespace tlvn::test
{

/** A float value that stays where it is put and writes nothing anywhere: a stand-in parameter
    value for widgets that only read one (its ids, range and ranged value). */
struct FixedValue : FloatValue
{
    explicit FixedValue (const juce::String& type_id = {}, float ranged = 0.0f)
        : ranged_value (ranged)
    {
        _type_id = _object_id = type_id;
    }

    float get_ranged_value() const override { return ranged_value; }
    float get_default_value_01() const override { return 0.0f; }
    void set_value_01_wo_um (float) override {}
    void begin_gesture() override {}
    void end_gesture() override {}
    void set_value_01_as_part_of_gesture (float) override {}
    const juce::NormalisableRange<float>& _get_range() const override { return range; }

    float ranged_value;
    juce::NormalisableRange<float> range;
};

} // namespace tlvn::test
