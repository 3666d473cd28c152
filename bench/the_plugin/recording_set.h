#pragma once

// The recording the product benchmarks play, decomposed as a user's sample is: the file named by
// TLVN_BENCH_RECORDING, else the first real note the test build renders from the General MIDI
// sound font (build/tests/pitch_notes, run from build/); null when there is none.

#include "resynth/decomposer.h"
#include "resynth/nmf_set.h"

#include <memory>

namespace tlvn::bench
{

/** The decomposition, made once per process. */
inline std::shared_ptr<NMFSet> recording_set()
{
    static const std::shared_ptr<NMFSet> set = [] {
        auto path = juce::SystemStats::getEnvironmentVariable ("TLVN_BENCH_RECORDING", {});
        if (path.isEmpty())
        {
            const auto notes = juce::File::getCurrentWorkingDirectory().getChildFile ("tests/pitch_notes");
            const auto wavs = notes.findChildFiles (juce::File::findFiles, false, "p0*_k06*.wav");
            if (! wavs.isEmpty())
                path = wavs[0].getFullPathName();
        }
        if (path.isEmpty())
            return std::shared_ptr<NMFSet>();
        Decomposer decomposer;
        auto decomposed = decomposer.create_decomposition_v2 (juce::File (path), 1);
        return decomposed != nullptr && decomposed->is_valid() ? decomposed : std::shared_ptr<NMFSet>();
    }();
    return set;
}

} // namespace tlvn::bench
