#pragma once

// The shimmer block in an effect chain of the test's own, and waiting for its impulse response
// once inserted: the convolution's loader thread prepares it, and processing installs it.

#include "blocks/fx_shimmer_block.h"
#include "dsp/shimmer.h"
#include "dsp/stereo_buffer.h"

#include <chrono>
#include <memory>
#include <thread>

namespace tlvn::test
{

/** An "fx1" definition offering two shimmer blocks, its parameters in the catalogue. */
inline std::shared_ptr<BlockChainDef> make_shimmer_def()
{
    auto def = std::make_shared<BlockChainDef> ("FX1", "fx1", "Fx 1", true, true);
    def->_current_category = "REVERBS";
    def->add<FxShimmerBlock> (2, {});
    def->add_all_param_defs();
    return def;
}

/** Processes faint clicks through the inserted block until its reverb's convolution holds the
    embedded response (longer than 40,000 samples at any rate from 44.1 kHz on), at most for
    `limit_ms`; the holder runs the reverb only while something sounds. */
inline bool wait_for_shimmer_response (FxShimmerBlock& b, int limit_ms = 10000)
{
    const auto shimmer = b.get_shimmer();
    if (shimmer == nullptr)
        return false;
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds (limit_ms);
    StereoBuffer io (32);
    while (std::chrono::steady_clock::now() < until)
    {
        io.clear (32);
        io.left()[0] = 1.0e-3f;
        b._process (io, 32);
        if (shimmer->conv->convolution.getCurrentIRSize() > 40000)
            return true;
        std::this_thread::sleep_for (std::chrono::milliseconds (1));
    }
    return false;
}

} // namespace tlvn::test
