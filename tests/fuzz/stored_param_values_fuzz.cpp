// Parameter values bound to stored nodes: the "DYN_PARAM" nodes of modulation sources and the
// "MOD" nodes of modulations, as a host state or a preset brings them, with values and type ids
// of any kind.

#include "core/to_string.h"
#include "params/float_value.h"
#include "state/checked_tree_reader.h"
#include "state/ids.h"
#include "state/vt_helpers.h"
#include "the_plugin/the_params.h"

#include <cmath>
#include <cstdint>

namespace
{
juce::String value_type_id (const juce::ValueTree& node)
{
    return tlvn::var_text (node[tlvn::ID::PARAM_TYPE_ID]);
}

bool within (float x, float lo, float hi)
{
    return x >= lo && x <= hi;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    // Stored type ids name the product's parameters, so the catalogue holds its tables.
    static const bool tables_registered = []
    {
        tlvn::TheParams::add_all();
        return true;
    }();
    (void)tables_registered;

    juce::String why;
    auto tree = tlvn::CheckedTreeReader::read (data, size, why);
    if (! tree.isValid())
        return 0;

    juce::UndoManager undo_manager;
    const auto& catalogue = tlvn::ParamDescription::get_all_param_descriptions();

    tlvn::VTHelpers::apply_to_all_childs_recursively (
        tree,
        [&] (juce::ValueTree node)
        {
            if (node.hasType (tlvn::ID::DYN_PARAM))
            {
                const auto description = catalogue[value_type_id (node)];
                tlvn::ValueTreeParameter value (node, description, &undo_manager, "Change Param X");
            if (value._type_id != (node.hasProperty (tlvn::ID::PARAM_TYPE_ID) ? value_type_id (node) : "INVALID"))
                __builtin_trap();

                // Whatever was stored, the engine reads a normalised value and a legal ranged one.
                const float value_01 = value.get_value_01();
                if (! within (value_01, 0.0f, 1.0f) || value.get_value_01() != value_01)
                    __builtin_trap();
                if (! within (value.convert_from_01 (value_01), description.min, description.max))
                    __builtin_trap();
                if (! within (value.convert_to_01 (value.get_ranged_value()), 0.0f, 1.0f))
                    __builtin_trap();

                undo_manager.beginNewTransaction();
                value.set_value_01_as_part_of_gesture (0.25f);
                if (! within (float (double (node[tlvn::ID::VALUE])), description.min, description.max))
                    __builtin_trap();
                value._value_to_text (value.get_ranged_value());
            }
            else if (node.hasType (tlvn::ID::MODULATION_TYPE_ID))
            {
                tlvn::ModulationDepthParam depth (node, "mod_depth", &undo_manager);
                depth.get_value_01();
                depth.convert_from_01 (depth.get_value_01());

                undo_manager.beginNewTransaction();
                depth.set_value_01_as_part_of_gesture (1.0f);
                if (double (node[tlvn::ID::VALUE]) != 1.0 || depth.get_value_01() != 1.0f)
                    __builtin_trap();
            }
        });

    undo_manager.undo();
    return 0;
}
