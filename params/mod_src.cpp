/*
 * Gives each modulation source its number and builds host parameter ids and display names from
 * kind and number. The number lives in the source's subtree, so set_mod_src_index has to run
 * before an id or a numbered name is asked for.
 */
#include "params/mod_src.h"

#include "params/param_description.h"
#include "state/ids.h"

namespace tlvn
{

namespace mod_src_detail
{
namespace
{
// The depth every source kind offers as its amount: registered once per process.
const ParamDescription amount_description ("amt", "AMT", "Amt", -1, false, false, true, 0.0f, 1.0f, 1.0f, 0.5f,
                                           {}, {});
} // namespace
} // namespace mod_src_detail

void IModSrc::set_mod_src_index (juce::ValueTree tree, const ModSrcIndexAllocator* indices)
{
    // A stored index is taken as it stands, without asking the allocator, so ids built from it
    // stay the same when the tree is loaded again.
    if (! tree.hasProperty (ID::MOD_SRC_INDEX))
    {
        const int index = indices != nullptr ? indices->smallest_unused_mod_src_index (get_type()) : 1;
        tree.setProperty (ID::MOD_SRC_INDEX, index, nullptr);
    }
    _mod_src_index = int (tree.getProperty (ID::MOD_SRC_INDEX));
}

juce::String IModSrc::host_prefix (juce::String type, int index)
{
    // An index of 9 or below, negatives included, gets a "0".
    return type + "_" + (index <= 9 ? "0" : "") + juce::String (index);
}

juce::String IModSrc::host_id (juce::String type, int index, juce::String suffix)
{
    return host_prefix (type, index) + "_" + suffix;
}

juce::String IModSrc::get_source_name() const
{
    auto name = get_type().replaceCharacter ('_', ' ');
    if (name == "STRIKE")
        return "VELOCITY";

    static const juce::StringArray numbered { "ADSR", "MOD", "EXP", "MACRO", "CFO", "KEYTRACK", "MATH" };
    if (! numbered.contains (name))
        return name;

    // Renamed only after the lookup, because the list holds the raw kind: CFO with index 2 reads
    // "LFO 2".
    if (name == "CFO")
        name = "LFO";
    return name + " " + juce::String (_mod_src_index);
}

} // namespace tlvn
