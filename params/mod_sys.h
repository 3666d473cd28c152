#pragma once

namespace tlvn
{

class ParamRegistry;

/** The record through which the parts of the modulation system find each other; each part
    enters its own address when it is made and clears it when it goes. */
struct IModSys
{
    ParamRegistry* _param_registry = nullptr;
};

} // namespace tlvn
