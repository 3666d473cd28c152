#include "dsp/simple_reverb.h"

#include "dsp/chunking.h"
#include "dsp/recovery.h"

#include <algorithm>

namespace tlvn
{

SimpleReverb::SimpleReverb()
{
    reverb.setParameters (juce::Reverb::Parameters());
    reverb.setSampleRate (44100.0);
}

void SimpleReverb::set_sample_rate (double sr)
{
    sample_rate = sr;
    reverb.setSampleRate (sr);
}

void SimpleReverb::reset()
{
    reverb.reset();
    // The blockers' memories too: the last input sample would otherwise come back as a small
    // decaying step into the reverb when it starts again.
    dc_l.clear();
    dc_r.clear();
}

void SimpleReverb::process (const StereoBuffer& in, StereoBuffer& out, int n)
{
    juce::Reverb::Parameters p;
    p.roomSize = room_size;
    p.damping = damping;
    p.wetLevel = 0.66f;
    p.dryLevel = 0.0f;
    p.width = width;
    p.freezeMode = 0.0f;
    reverb.setParameters (p);

    if (in.left() != out.left())
    {
        std::copy (in.left(), in.left() + n, out.left());
        std::copy (in.right(), in.right() + n, out.right());
    }

    for_each_chunk (n, [&] (int start, int length) {
        float* l = out.left() + start;
        float* r = out.right() + start;
        for (int i = 0; i < length; ++i)
            l[i] = dc_l.process (l[i]);
        for (int i = 0; i < length; ++i)
            r[i] = dc_r.process (r[i]);
        reverb.processStereo (l, r, length);
        if (gain != 1.0f)
            for (int i = 0; i < length; ++i)
            {
                l[i] *= gain;
                r[i] *= gain;
            }
        // A broken value would ring in the combs for good: clear everything that holds it.
        if (Recovery::silence_if_broken (l, r, length, dc_l.is_sane() && dc_r.is_sane()))
        {
            reverb.reset();
            dc_l.clear();
            dc_r.clear();
        }
    });
}

} // namespace tlvn
