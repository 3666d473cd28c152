// Audio files dropped or chosen for analysis, read from memory through the loader's own path.
// The first byte picks the format the file's name would pick (low three bits modulo 5: WAV,
// AIFF, FLAC, Ogg Vorbis, MP3) and whether to normalise (top bit); the rest is the file.

#include "resynth/wav_loader.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;

    const int choice = (data[0] & 0x07) % 5;
    const bool normalise = (data[0] & 0x80) != 0;
    const juce::MemoryBlock file (data + 1, size - 1);

    tlvn::WavLoader loader (juce::File(), false);
    int index = 0;

    // A smaller cap than the product's keeps each run short; the code path is the same.
    constexpr int cap = 1 << 20;
    loader.read_from ([&file]() -> std::unique_ptr<juce::InputStream>
                      { return std::make_unique<juce::MemoryInputStream> (file, false); },
                      [&index, choice] (juce::AudioFormat&) { return index++ == choice; },
                      normalise, cap);

    if (loader.loaded)
    {
        const int channels = loader.buffer.getNumChannels();
        if (loader.length < 0 || loader.length > cap || loader.buffer.getNumSamples() != loader.length
            || channels != (loader.stereo ? 2 : 1))
            __builtin_trap();

        (void) loader.get_channel_as_array (16, 0, 1.0f, true);
        (void) loader.get_channel_as_array (0, 0, -1.0f, false);
    }
    else if (loader.length != 0 || loader.sample_rate != -1.0)
    {
        __builtin_trap();
    }

    return 0;
}
