// LFO preset files as the shape menu reads them. Whatever the bytes hold, a read either refuses
// with a reason or gives a preset with at most the shape limit of points, finite switches, and
// which writes and reads back to itself.

#include "modulation/mseg.h"
#include "presets/lfo_presets.h"

#include <cmath>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    using namespace tlvn;

    const auto result = LFOPresets::read_from_memory (data, size, "fuzz input");
    if (! result.ok)
    {
        if (result.message.isEmpty())
            __builtin_trap();
        return 0;
    }

    const auto& preset = result.preset;
    if (! std::isfinite (preset.retrig) || ! std::isfinite (preset.bipolar))
        __builtin_trap();

    // What the page applies: the shape as the editor and the LFO build it.
    const MSEGData shape (preset.mseg);
    if (shape.points.size() > MSEGData::max_points || shape.points.isEmpty())
        __builtin_trap();
    for (const auto& point : shape.points)
        if (! std::isfinite (point.x) || ! std::isfinite (point.y) || ! std::isfinite (point.curvature))
            __builtin_trap();

    // A preset saved from what was read reads back the same.
    juce::MemoryOutputStream out;
    LFOPresets::to_tree (preset).writeToStream (out);
    const auto again = LFOPresets::read_from_memory (out.getData(), out.getDataSize(), "rewritten");
    if (! again.ok || again.preset.retrig != preset.retrig || again.preset.bipolar != preset.bipolar
        || again.preset.snap != preset.snap || again.preset.vsnap != preset.vsnap
        || ! (MSEGData (again.preset.mseg).points == shape.points))
        __builtin_trap();
    return 0;
}
