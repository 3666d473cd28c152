#pragma once

#include "core/float_array.h"

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_core/juce_core.h>

#include <functional>
#include <memory>

namespace juce
{
class AudioFormat;
}

namespace tlvn
{

/** An audio file read whole into memory: its first one or two channels as floats.

    Reading never fails loudly: the flags tell what happened. */
class WavLoader
{
public:
    /** Longest read, in samples per channel; longer files are cut. */
    static constexpr int max_length = 96000000;

    /** Asked between blocks of a read: true ends it, and nothing counts as read. */
    using StopCheck = std::function<bool()>;

    /** Reads the file at once, scaled so its loudest sample is ±1 when `normalise` is set. The
        third flag is not used. */
    WavLoader (juce::File file, bool normalise, bool unused = false);

    /** Reads the file as above, block by block, until `should_stop` says to stop. */
    WavLoader (juce::File file, bool normalise, const StopCheck& should_stop);
    ~WavLoader();

    WavLoader (const WavLoader&) = delete;
    WavLoader& operator= (const WavLoader&) = delete;

    /** One channel, padded with zeros up to the larger of `min_length` and the file's length,
        that padding limited to `max_seconds` (when above 0). A longer channel is returned
        whole. `first` picks channel 0, else channel 1 (a mono file has only channel 0). */
    FloatArray::Floats get_channel_as_array (int min_length, int unused, float max_seconds, bool first) const;

    /** The stored form of a float array: magic, count, 44100.0 and the samples as little-endian
        floats in a byte block. */
    static juce::var get_as_var_from_wav (const float* data, int count);

    /** The samples of a stored float array; anything malformed gives what the byte block really
        holds, never more than the stated count (none for a negative one). */
    static FloatArray::Floats get_from_wav_as_var (juce::var v);

    static constexpr int sample_data_magic = 387598237;

    /** Where the reads come from: each call gives a fresh stream at its start, or null. */
    using StreamOpener = std::function<std::unique_ptr<juce::InputStream>()>;
    using FormatFilter = std::function<bool (juce::AudioFormat&)>;

    /** Reads through the formats (WAV, AIFF, FLAC, Ogg Vorbis, MP3) in that order, trying each one `accepts`
        with a stream from `open`, and keeps the first that gives a reader. The file constructor
        reads this way; other sources (memory) share it. */
    void read_from (const StreamOpener& open, const FormatFilter& accepts, bool normalise,
                    int max_samples = max_length, const StopCheck& should_stop = {});

    juce::File file;
    bool file_usable = false;
    bool loaded = false;
    bool stereo = false;
    int length = 0;
    double sample_rate = -1.0;
    juce::AudioBuffer<float> buffer;

private:
    void _read_file (bool normalise, const StopCheck& should_stop);
    void _forget_samples();
};

/** A file turned into the normalised mono sample that the decomposition analyses. */
class PrepareMonoSample
{
public:
    enum CHANNELS
    {
        LEFT = 1,
        RIGHT = 2
    };

    /** Reads one channel of the file (a mono file always gives its only channel) and scales it
        to a peak of 1. Samples stay empty and the rate −1 when the file cannot be read or
        `should_stop` ended the read. */
    void load_wav (juce::File file, CHANNELS channels, const WavLoader::StopCheck& should_stop = {});

    FloatArray::Floats samples;
    juce::String name;
    double sample_rate = -1.0;
};

} // namespace tlvn
