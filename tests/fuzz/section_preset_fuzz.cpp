// Section-preset files as the section menus load them: the first byte picks the section, the rest
// is the file. Whatever the file holds, the merge changes only the section's own parameters and
// strip (or, for a resynthesis oscillator, its set) of a small instance state.

#include "state/ids.h"
#include "state/vt_helpers.h"
#include "the_editor/sound_pages/freeze_uix.h"

#include <cstdint>

namespace tlvn
{
namespace section_preset_fuzz
{

juce::ValueTree small_state()
{
    juce::ValueTree state ("Kelb_Plugin");
    state.setProperty (ID::PATCH_FILENAME, "kept", nullptr);
    for (const auto* id : { "osc1_gain", "osc2_gain", "fx1_wet", "master_gain" })
        state.appendChild (juce::ValueTree (ID::APVTS_PARAM, { { ID::PARAM_ID, id }, { ID::VALUE, 0.25 } }), nullptr);
    juce::ValueTree parts (ID::PARTS);
    for (const auto* strip : { "midi", "osc1", "fil", "fx1" })
        parts.appendChild (juce::ValueTree (strip, { { ID::OBJECT_ID, strip } }), nullptr);
    parts.appendChild (juce::ValueTree ("KELB_SPECIFIC_STATE", { { "NMFSET_1", "one" }, { "NMFSET_2", "two" } }), nullptr);
    state.appendChild (parts, nullptr);
    return state;
}

} // namespace section_preset_fuzz
} // namespace tlvn

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    using namespace tlvn;
    if (size == 0)
        return 0;

    static const char* const sections[] = { "OSC1", "OSC2", "ROZO1", "ROZO2", "FIL", "FX1", "FX2", "ARP" };
    const juce::String section = sections[data[0] % 8];

    bool ok = false;
    juce::String message;
    const auto file = VTHelpers::read_from_memory (data + 1, size - 1, "fuzz input",
                                                   juce::Identifier (FreezeUix::get_state_name (section)), ok, message);
    if (! ok)
        return 0;

    auto state = section_preset_fuzz::small_state();
    const auto before = state.createCopy();
    const auto number = FreezeUix::get_number (section);
    FreezeUix::merge_section (state, file, section, [&] (const juce::String& id) {
        return number.isNotEmpty() && id.startsWith ("osc" + number);
    });

    // The root, the parameters of other sections and the other strips never change.
    if (state[ID::PATCH_FILENAME].toString() != "kept" || state.getNumChildren() != before.getNumChildren())
        __builtin_trap();
    for (const auto* id : { "fx1_wet", "master_gain" })
        if ((double) state.getChildWithProperty (ID::PARAM_ID, id)[ID::VALUE] != 0.25)
            __builtin_trap();

    const auto parts = state.getChildWithName (ID::PARTS);
    const auto parts_before = before.getChildWithName (ID::PARTS);
    if (parts.getNumChildren() != parts_before.getNumChildren())
        __builtin_trap();
    for (int i = 0; i < parts.getNumChildren(); ++i)
    {
        const auto part = parts.getChild (i);
        const bool own = part.getType().toString() == FreezeUix::get_strip_in_state (section)
                         || (FreezeUix::is_rozo_section (section) && part.getType().toString() == "KELB_SPECIFIC_STATE");
        if (! own && ! part.isEquivalentTo (parts_before.getChild (i)))
            __builtin_trap();
        if (part[ID::OBJECT_ID] != parts_before.getChild (i)[ID::OBJECT_ID])
            __builtin_trap();
    }
    return 0;
}
