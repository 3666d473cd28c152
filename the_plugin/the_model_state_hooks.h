#pragma once

#include <memory>

namespace tlvn
{

class BlockRegistry;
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
        author, for the preset browser. `owner` (the model) holds the connection. */
    static void connect_preset_metadata (Receiver& owner, TheState& state, std::shared_ptr<ThePluginState> part);
};

} // namespace tlvn
