#pragma once

#include "params/param_def.h"

namespace tlvn::bench
{

/** A parameter of 0..10 whose centre sits at 0.2, so every conversion runs the skewed mapping. */
inline const ParamDescription& skewed_description()
{
    static const auto d = []
    {
        ParamDef::add (
            ParamDef ("bench_time", "TIME", "Time").with_range (0.0f, 10.0f).with_centre (0.2f).with_default_01 (0.5f));
        return ParamDescription::get_all_param_descriptions()["bench_time"];
    }();
    return d;
}

} // namespace tlvn::bench
