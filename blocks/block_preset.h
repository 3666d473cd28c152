#pragma once

#include <juce_core/juce_core.h>

namespace tlvn
{

/** The settings of one block under a name: its parameter values (generic parameter id to the
    value in the parameter's own range) and its properties. A preset without a name is invalid;
    every user checks is_valid() first. */
struct BlockPreset
{
    /** Marks a stored preset; a file of presets has a magic of its own. */
    static constexpr int preset_magic = 11278379; // 0xAC182B

    bool is_valid() const { return _preset_name.isNotEmpty(); }

    juce::String _preset_name;
    juce::NamedValueSet _named_params;
    juce::NamedValueSet _properties;
    int _magic_id = preset_magic;
};

} // namespace tlvn
