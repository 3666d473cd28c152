#pragma once

#include <juce_audio_formats/juce_audio_formats.h>

#include <memory>
#include <vector>

namespace tlvn::test
{

/** Writes a WAV file of one second at 48 kHz, 24 bits: per channel, sines at the partials (Hz),
    the first at `level` and each further one at 0.6 of the one before; a channel without
    partials is silent. Returns the file. */
inline juce::File write_partials_wav (const juce::File& file, std::vector<std::vector<float>> channels_partials,
                                      float level = 0.5f)
{
    file.getParentDirectory().createDirectory();
    file.deleteFile();
    const int n = 48000;
    juce::AudioBuffer<float> buffer ((int) channels_partials.size(), n);
    for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
        for (int i = 0; i < n; ++i)
        {
            float v = 0.0f;
            float a = level;
            for (float hz : channels_partials[(size_t) ch])
            {
                v += a * (float) std::sin (juce::MathConstants<double>::twoPi * hz * i / 48000.0);
                a *= 0.6f;
            }
            buffer.setSample (ch, i, v);
        }
    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatWriter> writer (
        wav.createWriterFor (new juce::FileOutputStream (file), 48000.0, (unsigned) buffer.getNumChannels(), 24, {}, 0));
    writer->writeFromAudioSampleBuffer (buffer, 0, n);
    return file;
}

} // namespace tlvn::test
