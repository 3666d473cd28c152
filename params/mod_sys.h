#pragma once

namespace tlvn
{

class ModSrcRegistry;
class ModulationRegistry;
class ModSrcProvider;
class ModStripState;
class ParamRegistry;
class ModulationUpdater;

/** The record through which the parts of the modulation system find each other; each part
    enters its own address when it is made and clears it when it goes. Message thread. */
struct IModSys
{
    ModSrcRegistry* _mod_src_registry = nullptr;
    ModulationRegistry* _modulation_registry = nullptr;
    ModSrcProvider* _mod_src_provider = nullptr;
    ModStripState* _mod_strip_state = nullptr;
    ParamRegistry* _param_registry = nullptr;
    ModulationUpdater* _modulation_updater = nullptr;
};

} // namespace tlvn
