#pragma once

#include <juce_data_structures/juce_data_structures.h>

#include <memory>

namespace tlvn
{

class BlockRegistry;
class Logging;
class ModSrcRegistry;
class ParamRegistry;
class Receiver;
class TheState;
class ThePluginState;

/** What the model's constructor installs in the state owner for this product. */
struct TheModelStateHooks
{
    /** Every state the owner sets (host state, preset files, section presets) is reduced to
        what this product holds, right after its repair. The registries belong to the model and
        must outlive the state owner's loads. */
    static void install_state_reducer (TheState& state, const BlockRegistry& blocks, const ParamRegistry& params,
                                       ModSrcRegistry& mod_srcs);

    /** Right before a preset file is written, its root gets the product part's tags, notes and
        author, for the preset browser; a host blob's copy gets them whenever one is written.
        `owner` (the model) holds the connection. */
    static void connect_preset_metadata (Receiver& owner, TheState& state, std::shared_ptr<ThePluginState> part);

    /** The state may hold at most this many expression ("EXP") and macro ("MAC") sources. */
    static constexpr int max_exp_sources = 3;
    static constexpr int max_mac_sources = 4;

    /** Every "EXP" and "MAC" tree added or removed anywhere below the state's parts is counted in
        `num_exp` and `num_mac`, and an added one whose index is bad is logged through `log`. The
        counts only serve these checks: the tree is never changed, and a removal past zero is
        logged and counted below zero. `owner` (the model, which owns the counts) holds the
        connections. */
    static void connect_source_counts (Receiver& owner, TheState& state, const Logging& log, int& num_exp,
                                       int& num_mac);

    /** Counts one added tree of `type` in `count`, unless `count` already is `max` (an error line
        then), and checks its index: its "MOD_SRC_INDEX" when it has one, else the new count, must
        lie in 1..`max` (an error line otherwise). A tree of another type is ignored. */
    static void count_added_source (const juce::ValueTree& tree, const juce::String& type, int& count, int max,
                                    const Logging& log);

    /** Counts one removed "EXP" or "MAC" tree down, with a process-wide error line when its count
        already was 0; other trees are ignored. */
    static void count_removed_source (const juce::ValueTree& tree, int& num_exp, int& num_mac);
};

} // namespace tlvn
