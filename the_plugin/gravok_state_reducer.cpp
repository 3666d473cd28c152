/*
 * Reduces a stored preset to what this product can hold, leaving the input untouched and building
 * a new tree from copies. A first pass over the modulation sources records which of them stay and
 * which dynamic parameters they hold; only then are the parts rebuilt, because the modulations are
 * filtered against those two sets. Blocks are filtered by registry and by a limit per strip,
 * missing sources are created, and the sample slot gets the placeholder. Notes on dropped and
 * created items are collected in a report, which reduce_state logs and _reduce_state hands to its
 * caller.
 */
#include "the_plugin/gravok_state_reducer.h"

#include "blocks/block_registry.h"
#include "core/the_log.h"
#include "core/to_string.h"
#include "core/var_reading.h"
#include "modulation/mod_src_registry.h"
#include "params/param_registry.h"
#include "presets/preset_metadata.h"
#include "state/ids.h"
#include "state/vt_helpers.h"
#include "the_plugin/empty_sample.h"

#include <set>
#include <vector>

namespace tlvn
{

namespace gravok_state_reducer_detail
{
namespace
{
using ID::BLOCK_IID;
using ID::BLOCK_NAME;
using ID::BLOCK_TID;
using ID::BLOCK_VT;
using ID::INSTANCE;
using ID::SHORT_NAME;
const juce::Identifier NMFSET_2 ("NMFSET_2");

/** The sources this product holds, in the order they are looked for. */
const juce::StringArray& required_source_ids()
{
    // Picks are made in this order, so it is also the order of the sources in the reduced strip.
    // kind_of cuts the number off each id but MAIN_ADSR, so a new entry needs the form kind,
    // underscore, number.
    static const juce::StringArray ids { "MAIN_ADSR", "ADSR_1",     "ADSR_2", "CFO_1", "CFO_2",
                                         "CFO_3",     "KEYTRACK_1", "EXP_1",  "EXP_2", "EXP_3" };
    return ids;
}

struct FixedMidiBlock
{
    const char* id;
    const char* name;
    const char* short_name;
};

constexpr FixedMidiBlock fixed_midi_blocks[] {
    { "MidiChords_1", "CHORD", "Chord" },
    { "MidiArp_1", "ARP", "ARP" },
    { "MidiScale_1", "SCALE", "Scale" },
    { "MidiTransposer_1", "TRANS", "Trans" },
};

/** Modulations may name these sources by their fixed ids. */
bool is_fixed_source_id (const juce::String& id)
{
    // MAIN_ADSR and KEYTRACK_1 are absent: modulations from those pass only when their stored
    // object id is in _kept_source_ids.
    static const juce::StringArray ids { "CFO_1", "CFO_2", "CFO_3", "EXP_1", "EXP_2", "EXP_3", "ADSR_1", "ADSR_2" };
    return ids.contains (id);
}

/** The kind of a required source: its id without the trailing "_" and number. */
juce::String kind_of (const juce::String& required_id)
{
    // "CFO_2" gives "CFO" and "KEYTRACK_1" gives "KEYTRACK". MAIN_ADSR is returned whole, as the
    // cut would leave "MAIN".
    return required_id == "MAIN_ADSR" ? required_id : required_id.upToLastOccurrenceOf ("_", false, false);
}

/** The text a source is matched against the required ids with: envelopes by their index, all
    others by their object id. */
juce::String match_text (const juce::ValueTree& source)
{
    if (source.hasType (ID::ADSR_TYPE_ID))
        return "ADSR_" + var_text (source[ID::MOD_SRC_INDEX]);

    return VTHelpers::get_object_id_as_string (source);
}

/** A deep copy of a source with at most `max_dyn_params_per_source` dynamic parameters: the
    first ones in document order stay. A source needs a few dozen; a stored source with
    thousands would only cost load time and memory. */
juce::ValueTree capped_copy (const juce::ValueTree& source)
{
    // A ValueTree is a handle to shared data, so without the copy the removals below would change
    // the caller's state.
    auto copy = source.createCopy();
    // Both counters run across all visited nodes, so the limit holds for the source as a whole and
    // not for each node.
    int num_kept = 0, num_dropped = 0;

    VTHelpers::apply_to_all_childs_recursively (
        copy,
        [&] (juce::ValueTree node)
        {
            // Rebuilt rather than removed one by one, which would take quadratic time.
            juce::Array<juce::ValueTree> kept;
            bool any_dropped = false;

            for (const auto& child : node)
            {
                // Once the limit is reached, a further dynamic parameter goes with everything
                // below it; children of other types still stay.
                if (child.hasType (ID::DYN_PARAM) && num_kept >= GravokStateReducer::max_dyn_params_per_source)
                {
                    any_dropped = true;
                    ++num_dropped;
                    continue;
                }

                num_kept += child.hasType (ID::DYN_PARAM) ? 1 : 0;
                kept.add (child);
            }

            if (! any_dropped)
                return;

            // The array holds references to the children, so they survive being detached, and each
            // has no parent when it is appended again.
            node.removeAllChildren (nullptr);
            for (const auto& child : kept)
                node.appendChild (child, nullptr);
        });

    if (num_dropped > 0)
        TheLog::log_static_error ("Reduction dropped " + juce::String (num_dropped) + " dynamic parameters of source "
                                  + VTHelpers::get_object_id_as_string (source) + " beyond "
                                  + juce::String (GravokStateReducer::max_dyn_params_per_source));

    return copy;
}

// The outcome for one required id. The source still shares its data with the stored strip, so it
// has to be copied before it goes into another tree.
struct Pick
{
    juce::String required_id;
    juce::ValueTree source; // invalid when the strip has none for the id
    bool as_keytrack = false;
};

/** For each required id, in order, the first source of the strip that stands for it. */
std::vector<Pick> pick_sources (const juce::ValueTree& strip)
{
    std::vector<Pick> picks;

    for (const auto& required : required_source_ids())
    {
        Pick pick { required, {}, false };

        for (const auto& source : strip)
        {
            // The first match in stored order wins, so a later duplicate is not picked. The main
            // envelope also matches by type, whatever its object id.
            if (match_text (source) == required || (required == "MAIN_ADSR" && source.hasType (ID::MAIN_ADSR_TYPE_ID)))
            {
                pick.source = source;
                break;
            }

            // Any source of the key tracking type will do, so one with a different object id is
            // not replaced. The flag only changes the report text.
            if (required == "KEYTRACK_1" && source.hasType (ID::KEYTRACK_TYPE_ID))
            {
                pick.source = source;
                pick.as_keytrack = true;
                break;
            }
        }

        picks.push_back (pick);
    }

    return picks;
}

// Holds the state of one reduction. The sets below are filled and never cleared, so each run needs
// a new object; the registries and the report are held by reference and must outlive it.
class Reduction
{
public:
    Reduction (const BlockRegistry& blocks, const ParamRegistry& params, ModSrcRegistry& mod_srcs,
               juce::StringArray& report)
        : _blocks (blocks)
        , _params (params)
        , _mod_srcs (mod_srcs)
        , _report (report)
    {
    }

    juce::ValueTree run (const juce::ValueTree& state)
    {
        if (! state.isValid())
            return {};

        juce::ValueTree result (state.getType());
        result.copyPropertiesFrom (state, nullptr);

        // Has to come before the loop: the modulations part may be stored ahead of the sources
        // part, and reduce_modulations needs both sets complete. A missing strip is an invalid
        // tree, which iterates as empty.
        note_kept_sources (state.getChildWithName (ID::PARTS).getChildWithName (ID::MOD_SRC_TREE));

        for (const auto& child : state)
        {
            if (child.hasType (ID::APVTS_PARAM))
            {
                // Copied because a ValueTree child can have just one parent. Parameter values pass
                // unfiltered, even those of blocks that are dropped.
                result.appendChild (child.createCopy(), nullptr);
            }
            else if (child.hasType (ID::PARTS))
            {
                juce::ValueTree parts (ID::PARTS);
                parts.copyPropertiesFrom (child, nullptr);

                for (const auto& part : child)
                    if (auto reduced = reduce_part (part); reduced.isValid())
                        parts.appendChild (reduced, nullptr);

                result.appendChild (parts, nullptr);
            }
            else
            {
                TheLog::log_static_error ("Reduction to Zizuvor state found invalid valuetree child");
            }
        }

        return result;
    }

private:
    // Equal texts are kept once, so fifty modulations from one missing source give one entry.
    void note (const juce::String& text) { _report.addIfNotAlreadyThere (text); }

    /** The sources whose modulations may stay, and the dynamic parameters inside them, which
        modulations may target although the registry does not know them before the load. Only
        sources that the reduction keeps count, so no modulation is left without its source. */
    void note_kept_sources (const juce::ValueTree& strip)
    {
        juce::StringArray surviving;

        for (const auto& pick : pick_sources (strip))
        {
            if (! pick.source.isValid())
                continue;

            surviving.add (VTHelpers::get_object_id_as_string (pick.source));

            // Only the parameters the capped copy keeps may be targets.
            VTHelpers::apply_to_all_childs_recursively (capped_copy (pick.source),
                                                        [this] (juce::ValueTree node)
                                                        {
                                                            if (! node.hasType (ID::DYN_PARAM))
                                                                return;
                                                            if (auto id = VTHelpers::get_object_id_as_string (node);
                                                                id.isNotEmpty())
                                                                _dyn_param_ids.insert (id);
                                                        });
        }

        for (const auto& source : strip)
        {
            const int index = VarReading::to_int (source[ID::MOD_SRC_INDEX]);
            // The CFO and EXP sources are not covered here, as reduce_modulations accepts their
            // ids through is_fixed_source_id.
            const bool kind_kept = source.hasType (ID::MAIN_ADSR_TYPE_ID)
                                   || (source.hasType (ID::ADSR_TYPE_ID) && index < 3)
                                   || (source.hasType (ID::KEYTRACK_TYPE_ID) && index == 1);
            const auto id = VTHelpers::get_object_id_as_string (source);

            // Both tests are needed: of two envelopes with index 1 and different object ids only
            // the first is picked, and the second, though of a kept kind, is not in surviving.
            if (kind_kept && id.isNotEmpty() && surviving.contains (id))
                _kept_source_ids.add (id);
        }
    }

    juce::ValueTree reduce_part (const juce::ValueTree& part)
    {
        const auto id = part.getType().toString();

        // The id is checked first, then the type picks the handler; a valid part with no handler
        // of its own is treated as a strip of blocks.
        if (! GravokStateReducer::is_valid_state_part_id (id, _report))
            return {};

        if (part.hasType (ID::MODULATIONS_TREE))
            return reduce_modulations (part);

        if (part.hasType (ID::MOD_SRC_TREE))
            return reduce_sources (part);

        if (part.hasType (ID::KELB_SPECIFIC_STATE))
        {
            auto copy = part.createCopy();
            copy.setProperty (NMFSET_2, EmptySample::get_var(), nullptr);
            return copy;
        }

        return reduce_strip (part, id);
    }

    juce::ValueTree reduce_modulations (const juce::ValueTree& part)
    {
        juce::ValueTree result (part.getType());
        result.copyPropertiesFrom (part, nullptr);

        for (const auto& modulation : part)
        {
            const auto source = var_text (modulation[ID::MOD_SRC_OBJECT_ID]);

            // A modulation stays only if both of its ends do: the source is checked here, the
            // target below.
            if (! is_fixed_source_id (source) && ! _kept_source_ids.contains (source))
            {
                note ("Ignored modulation from" + source);
                continue;
            }

            const auto target = var_text (modulation[ID::MOD_DEST_OBJECT_ID]);

            if (_params.has_param (target) || _dyn_param_ids.count (target) != 0)
                result.appendChild (modulation.createCopy(), nullptr);
            else
                note ("Ignored modulation of param" + target);
        }

        return result;
    }

    juce::ValueTree reduce_sources (const juce::ValueTree& part)
    {
        juce::ValueTree result (part.getType());
        result.copyPropertiesFrom (part, nullptr);

        const auto picks = pick_sources (part);

        // The indices the copied sources hold, by kind: a created source must not take one.
        std::set<std::pair<juce::String, int>> used_indices;
        for (const auto& pick : picks)
            if (pick.source.isValid())
                used_indices.emplace (pick.source.getType().toString(),
                                      VarReading::to_int (pick.source[ID::MOD_SRC_INDEX]));

        for (const auto& pick : picks)
        {
            if (pick.source.isValid())
            {
                note (pick.as_keytrack ? juce::String ("Copy keytrack from preset.")
                                       : "Copy from preset:" + pick.required_id);
                result.appendChild (capped_copy (pick.source), nullptr);
                continue;
            }

            note ("Create missing:" + pick.required_id);

            auto fresh = _mod_srcs.get_fresh_value_tree (kind_of (pick.required_id));
            if (! fresh.isValid())
                continue;

            // The template's index and random id would leave a modulation from "CFO_2" without
            // its source, and the next load would merge two sources of one index.
            const auto kind = fresh.getType();
            // Takes the lowest free index. With indices 1 and 3 of a kind in use, 1 is refused and
            // 2 is taken, and a fixed object id then ends in "_2".
            int index = 1;
            while (used_indices.count ({ kind.toString(), index }) != 0)
                ++index;
            // Recorded at once, so the next created source of this kind gets another index: with
            // no EXP source stored, the three get 1, 2 and 3.
            used_indices.emplace (kind.toString(), index);

            fresh.setProperty (ID::MOD_SRC_INDEX, index, nullptr);
            if (ID::has_fixed_object_ids (kind))
                fresh.setProperty (ID::OBJECT_ID, kind.toString() + "_" + juce::String (index), nullptr);

            result.appendChild (fresh, nullptr);
        }

        return result;
    }

    juce::ValueTree reduce_strip (const juce::ValueTree& part, const juce::String& id)
    {
        juce::ValueTree result (part.getType());
        result.copyPropertiesFrom (part, nullptr);

        if (id == "midi")
        {
            // Whatever the stored chain held, this product's MIDI chain is its four fixed blocks.
            for (const auto& fixed : fixed_midi_blocks)
            {
                juce::ValueTree block (BLOCK_VT);
                block.setProperty (INSTANCE, 1, nullptr);
                block.setProperty (BLOCK_IID, fixed.id, nullptr);
                block.setProperty (BLOCK_TID, fixed.id, nullptr);
                block.setProperty (BLOCK_NAME, fixed.name, nullptr);
                block.setProperty (SHORT_NAME, fixed.short_name, nullptr);
                result.appendChild (block, nullptr);
            }

            note ("Ensure MidiChords, Arp, Scale and Transposer are in place");
            return result;
        }

        int remaining = GravokStateReducer::block_limit (id);

        for (const auto& block : part)
        {
            const auto iid = var_text (block[BLOCK_IID]);

            // Checked before the limit, so an unavailable block uses up no place. Of five blocks
            // in "osc1" with the second unavailable, the first, third and fourth stay and the
            // fifth is noted as too many.
            if (! _blocks.has_block_with_iid (iid))
            {
                note ("Ignored non-available block: " + iid);
            }
            else if (remaining > 0)
            {
                result.appendChild (block.createCopy(), nullptr);
                --remaining;
            }
            else
            {
                note ("Ignored block as there are too many:" + iid);
            }
        }

        return result;
    }

    const BlockRegistry& _blocks;
    const ParamRegistry& _params;
    ModSrcRegistry& _mod_srcs;
    juce::StringArray& _report;
    juce::StringArray _kept_source_ids;
    // Ids of the dynamic parameters inside the picked sources, after the limit; they are accepted
    // as targets alongside the registry's.
    std::set<juce::String> _dyn_param_ids;
};
} // namespace
} // namespace gravok_state_reducer_detail

juce::ValueTree GravokStateReducer::reduce_state (juce::ValueTree state, const BlockRegistry& blocks,
                                                  const ParamRegistry& params, ModSrcRegistry& mod_srcs)
{
    juce::StringArray report;
    auto result = _reduce_state (state, blocks, params, mod_srcs, report);

    TheLog::log_static_msg ("Imported preset:");
    TheLog::log_static_msg (report.joinIntoString (", "));
    return result;
}

juce::ValueTree GravokStateReducer::_reduce_state (juce::ValueTree state, const BlockRegistry& blocks,
                                                   const ParamRegistry& params, ModSrcRegistry& mod_srcs,
                                                   juce::StringArray& report)
{
    return gravok_state_reducer_detail::Reduction (blocks, params, mod_srcs, report).run (state);
}

int GravokStateReducer::block_limit (const juce::String& part_id)
{
    // "osc1" and "exp2" give 3, "midi" gives 4. Others give 0, so a strip such as "adsr1" keeps
    // its properties but none of its blocks.
    for (const auto* prefix : { "osc", "fil", "fx1", "exp", "cfo" })
        if (part_id.startsWith (prefix))
            return 3;

    return part_id.startsWith ("midi") ? 4 : 0;
}

int GravokStateReducer::max_sources_of_kind (const juce::String& type_id)
{
    // Counted from the list of required ids, so it follows any change there: "CFO" gives 3, "ADSR"
    // 2, "MAIN_ADSR" 1, and an unknown kind 0.
    int count = 0;
    for (const auto& required : gravok_state_reducer_detail::required_source_ids())
        count += gravok_state_reducer_detail::kind_of (required) == type_id ? 1 : 0;
    return count;
}

bool GravokStateReducer::is_valid_state_part_id (const juce::String& id, juce::StringArray& report)
{
    // The match is exact, including case. A part not listed here is dropped by reduce_part with
    // its whole content, so a new part has to be added here as well as handled there.
    static const juce::StringArray valid_ids { "midi",      "osc1",  "fil",   "fx1",       "exp1",
                                               "exp2",      "exp3",  "cfo1",  "cfo2",      "cfo3",
                                               "mod_strip", "adsr1", "adsr2", "keytrack1", "KELB_SPECIFIC_STATE",
                                               "MODS" };

    if (valid_ids.contains (id))
        return true;

    report.add ("Ignored part" + id);
    return false;
}

} // namespace tlvn
