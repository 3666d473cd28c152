#pragma once

// Helpers of the reverb tests: an impulse response of our own made in memory, waiting for the
// convolution's loader, running an effect in pieces of 32, and levels.

#include "dsp/shimmer.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <cmath>
#include <thread>
#include <vector>

namespace tlvn::test
{

/** A stereo 24-bit WAV at 44100 Hz: seeded noise under an exponential decay of 60 dB over its
    length, each channel its own noise. */
inline juce::MemoryBlock make_response_wav (double seconds)
{
    const int frames = (int) (seconds * 44100.0);
    juce::AudioBuffer<float> samples (2, frames);
    juce::Random random (20261216);
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < frames; ++i)
            samples.setSample (ch, i, (2.0f * random.nextFloat() - 1.0f) * (float) std::pow (10.0, -3.0 * i / frames));

    juce::MemoryBlock block;
    {
        juce::WavAudioFormat wav;
        std::unique_ptr<juce::AudioFormatWriter> writer (
            wav.createWriterFor (new juce::MemoryOutputStream (block, false), 44100.0, 2, 24, {}, 0));
        writer->writeFromAudioSampleBuffer (samples, 0, frames);
    }
    return block;
}

/** Hands a made response to the shimmer's convolution and processes silence until the loader
    thread's result is in use (at most 10 s). */
inline bool load_response_and_wait (Shimmer2& s)
{
    const auto wav = make_response_wav (0.5);
    if (! s.conv->load_impulse_response (wav.getData(), wav.getSize()))
        return false;
    StereoBuffer io (32);
    for (int k = 0; k < 10000; ++k)
    {
        io.clear (32);
        s.process (io, io, 32);
        if (s.conv->convolution.getCurrentIRSize() > 0)
        {
            s.reset();
            return true;
        }
        std::this_thread::sleep_for (std::chrono::milliseconds (1));
    }
    return false;
}

/** The effect over the whole signal in place, in pieces of 32. */
inline void run_in_pieces (IFx& fx, std::vector<float>& left, std::vector<float>& right)
{
    const int n = (int) left.size();
    for (int start = 0; start < n; start += 32)
    {
        const int len = std::min (32, n - start);
        StereoBuffer io (left.data() + start, right.data() + start, len);
        fx.process (io, io, len);
    }
}

inline double rms (const std::vector<float>& x)
{
    double sum = 0.0;
    for (const float v : x)
        sum += (double) v * v;
    return x.empty() ? 0.0 : std::sqrt (sum / (double) x.size());
}

} // namespace tlvn::test
