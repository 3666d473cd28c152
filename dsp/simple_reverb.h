#pragma once

#include "dsp/dc_blocker.h"
#include "dsp/ifx.h"

#include <juce_audio_basics/juce_audio_basics.h>

namespace tlvn
{

/** The framework's stereo reverb behind DC blockers, fully wet (wet level 0.66, no dry), scaled
    by an output gain. In place allowed. */
class SimpleReverb : public IFx
{
public:
    SimpleReverb();

    void process (const StereoBuffer& in, StereoBuffer& out, int n) override;
    void set_sample_rate (double sr) override;

    /** Clears the reverb's and the DC blockers' memories. */
    void reset() override;

    float room_size = 0.5f;
    float width = 0.5f;
    float damping = 0.5f;
    float gain = 1.0f;
    double sample_rate = -1.0;
    juce::Reverb reverb;
    DcBlocker dc_l, dc_r;
};

} // namespace tlvn
