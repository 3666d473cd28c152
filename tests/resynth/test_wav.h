/*
 * Gives tests WAV files of known content, computed sample by sample by a function, and returns the
 * file so that the call can stand where a file is needed.
 */
#pragma once

#include <gtest/gtest.h>
#include <juce_audio_formats/juce_audio_formats.h>

#include <functional>
#include <memory>

namespace tlvn::test
{

/** Writes a 32-bit float WAV whose sample (channel, index) is `sample (channel, index)`. */
inline juce::File write_wav (const juce::File& file, int channels, int length, double rate,
                             const std::function<float (int, int)>& sample)
{
    juce::AudioBuffer<float> audio (channels, length);
    for (int ch = 0; ch < channels; ++ch)
        for (int i = 0; i < length; ++i)
            audio.setSample (ch, i, sample (ch, i));

    juce::WavAudioFormat wav;
    // The writer owns the stream. Its destruction on return completes and closes the file, so read
    // it only afterwards.
    std::unique_ptr<juce::AudioFormatWriter> writer (
        wav.createWriterFor (new juce::FileOutputStream (file), rate, juce::uint32 (channels), 32, {}, 0));
    EXPECT_NE (writer, nullptr);
    if (writer != nullptr)
        writer->writeFromAudioSampleBuffer (audio, 0, length);
    return file;
}

} // namespace tlvn::test
