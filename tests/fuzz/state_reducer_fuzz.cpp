// Stored states (host state, preset files) as the state owner's reduction hook receives them
// after parsing: whatever they hold, the result holds only this product's parts, within their
// block limits, and reducing it again changes nothing.

#include "tree_bytes.h"
#include "modulation/mod_src_registry.h"
#include "params/mod_sys.h"
#include "params/param_registry.h"
#include "state/checked_tree_reader.h"
#include "state/ids.h"
#include "support/fake_block_registry.h"
#include "the_plugin/gravok_state_reducer.h"

#include <cstdint>

namespace
{
juce::ValueTree reduce (const juce::ValueTree& tree)
{
    static const tlvn::test::FakeBlockRegistry blocks ({ "Gain_1", "Gain_2", "Gain_3", "Gain_4", "Lowpass_1", "Chorus_1" });
    static const tlvn::ParamRegistry params (std::make_shared<tlvn::IModSys>(), nullptr, 1);
    static tlvn::ModSrcRegistry mod_srcs; // no kinds: nothing is created, so a second pass can equal the first

    juce::StringArray report;
    return tlvn::GravokStateReducer::_reduce_state (tree, blocks, params, mod_srcs, report);
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    juce::String why;
    const auto state = tlvn::CheckedTreeReader::read (data, size, why);
    if (! state.isValid())
        return 0;

    const auto once = reduce (state);
    if (! once.isValid() || once.getType() != state.getType())
        __builtin_trap();

    juce::StringArray ignored;
    for (const auto& child : once)
    {
        if (child.hasType (tlvn::ID::APVTS_PARAM))
            continue;
        if (! child.hasType (tlvn::ID::PARTS))
            __builtin_trap();

        for (const auto& part : child)
        {
            const auto id = part.getType().toString();
            if (! tlvn::GravokStateReducer::is_valid_state_part_id (id, ignored))
                __builtin_trap();

            const int blocks = part.getNumChildren();
            if (id == "midi"                                             ? blocks != 4
                : (id.startsWith ("adsr") || id.startsWith ("keytrack")) ? blocks != 0
                                                                         : false)
                __builtin_trap();
            if ((id.startsWith ("osc") || id.startsWith ("fil") || id.startsWith ("fx") || id.startsWith ("exp")
                 || id.startsWith ("cfo"))
                && blocks > 3)
                __builtin_trap();
            if (id == "mod_strip" && blocks > 10)
                __builtin_trap();
        }
    }

    if (tlvn::fuzz::tree_bytes (reduce (once)) != tlvn::fuzz::tree_bytes (once))
        __builtin_trap();

    return 0;
}
