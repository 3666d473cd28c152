// A user's block-preset file as a block panel reads it: whatever it holds, reading ends with a
// bounded list, the listed names are valid presets of that list, and each of them stores and
// reads back as the same settings.

#include "blocks/block_preset_set.h"
#include "core/the_vst.h"
#include "fuzz/own_data_home.h"

#include <cmath>
#include <cstdint>

namespace tlvn::fuzz
{
/** Infinities compare unequal to themselves as the framework compares numbers. */
inline bool all_finite (const juce::var& v)
{
    if (v.isDouble())
        return std::isfinite (double (v));
    if (const auto* array = v.getArray())
        for (const auto& element : *array)
            if (! all_finite (element))
                return false;
    return true;
}
} // namespace tlvn::fuzz

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    static tlvn::fuzz::OwnDataHome home ("block_preset_file_fuzz");

    tlvn::BlockPresetSet set ("Drive");
    if (! tlvn::fuzz::write_input (set.user_file(), data, size))
        return 0;

    set.read_all();
    if (set._user_presets.size() > tlvn::BlockPresetSet::max_presets)
        __builtin_trap();

    const auto names = set._get_all_presets (set._user_presets);
    if (names.size() > set._user_presets.size())
        __builtin_trap();

    int listed = 0;
    for (const auto& name : names)
    {
        const auto* stored = set._user_presets.getVarPointer (name);
        if (stored == nullptr)
            __builtin_trap();
        const auto preset = tlvn::block_preset_from_var (*stored);
        if (! preset.is_valid())
            __builtin_trap();
        if (! tlvn::fuzz::all_finite (*stored))
        {
            ++listed;
            continue;
        }

        const auto back = tlvn::block_preset_from_var (tlvn::block_preset_to_var (preset));
        if (back._preset_name != preset._preset_name || ! (back._named_params == preset._named_params)
            || ! (back._properties == preset._properties))
            __builtin_trap();

        // A preset matches at most at its own place or at an earlier one holding the same settings.
        const int idx = set._find_idx_of_block_preset (set._user_presets, preset);
        if (idx < 0 || idx > listed)
            __builtin_trap();
        ++listed;
    }
    return 0;
}
