// Value-tree files as the state, section presets and stored shapes read them, and the named-value
// arrays that stored block settings carry inside such trees.

#include "core/to_string.h"
#include "state/ids.h"
#include "state/vt_helpers.h"

#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    // The reader checks the root type, so fuzz both answers: a root of type "T" is expected.
    bool ok = false;
    juce::String message;
    const auto tree = tlvn::VTHelpers::read_from_memory (data, size, "fuzz input", "T", ok, message);

    if (ok != tree.isValid() || (ok && tree.getType() != juce::Identifier ("T")))
        __builtin_trap();

    if (! ok && ! (message.startsWith ("Corrupt file format: ") || message.startsWith ("Wrong file format: ")))
        __builtin_trap();

    if (ok)
    {
        // What the log and the parameter code do with a tree that came from outside.
        if (tlvn::to_string (tree).isEmpty())
            __builtin_trap();
        tlvn::VTHelpers::get_values (tree, tlvn::ID::DYN_PARAM, tlvn::ID::PARAM_TYPE_ID);
        tlvn::VTHelpers::get_object_id_as_string (tree);

        for (int i = 0; i < tree.getNumProperties(); ++i)
        {
            bool converted = false;
            const auto set = tlvn::VTHelpers::create_named_value_set_from_var (tree.getProperty (tree.getPropertyName (i)),
                                                                                converted);
            if (! converted && ! set.isEmpty())
                __builtin_trap();

            // What was accepted converts back and reads again to the same set.
            bool again = false;
            const auto round = tlvn::VTHelpers::create_named_value_set_from_var (
                tlvn::VTHelpers::create_var_from_named_value_set (set), again);
            if (! again || round.size() != set.size())
                __builtin_trap();
        }
    }

    return 0;
}
