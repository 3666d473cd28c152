#pragma once

#include <juce_data_structures/juce_data_structures.h>

namespace tlvn
{

class BlockRegistry;
class ModSrcRegistry;
class ParamRegistry;

/** Maps any stored state of the shared layout (this product's or its larger sibling's) onto
    what this product holds: one oscillator chain, the filter, effect and MIDI chains, three
    expression and three LFO mapper chains, the main envelope, two further envelopes, one
    keytrack, three LFOs and three expression sources, and only those modulations whose source
    survives and whose target exists. Every state the state owner sets passes through it, so on
    every load the MIDI chain is rebuilt with its four fixed blocks and the second sample slot is
    reset. Message thread. */
struct GravokStateReducer
{
    /** A new tree built from copies of `state`, which is not changed. Never fails: whatever is
        dropped or created is named in the report, which is logged after "Imported preset:". */
    static juce::ValueTree reduce_state (juce::ValueTree state, const BlockRegistry& blocks,
                                         const ParamRegistry& params, ModSrcRegistry& mod_srcs);

    /** reduce_state without the log lines: the report comes back in `report`. */
    static juce::ValueTree _reduce_state (juce::ValueTree state, const BlockRegistry& blocks,
                                          const ParamRegistry& params, ModSrcRegistry& mod_srcs,
                                          juce::StringArray& report);

    /** True for the ids of the parts this product holds; otherwise appends "Ignored part"
        followed by the id to `report` (also when it is there already). */
    static bool is_valid_state_part_id (const juce::String& id, juce::StringArray& report);

    /** The most blocks a reduced state keeps of the strip with the part id, the first ones in
        stored order: 3 for the oscillator, filter, effect, expression and LFO strips, 4 for the
        MIDI strip, 0 for a part that is no strip. The strips refuse blocks past it. */
    static int block_limit (const juce::String& part_id);

    /** How many sources of a kind (a source registry's type id) this product holds: what a
        reduced state keeps at most; 0 for a kind it never keeps. */
    static int max_sources_of_kind (const juce::String& type_id);

    /** The most dynamic parameters a source keeps; the rest are dropped with a log line. Far
        above what any source of the product holds. */
    static constexpr int max_dyn_params_per_source = 512;
};

} // namespace tlvn
