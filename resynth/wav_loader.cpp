#include "resynth/wav_loader.h"

#include "core/file_helper.h"
#include "core/var_reading.h"
#include "resynth/mp3_audio_format.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace tlvn
{
namespace wav_loader_detail
{
namespace
{
// No real encoder packs more samples into a byte: the densest case, blocks of constant samples in
// a lossless stream, gives about 5,500 per byte. A stated length beyond this is a damaged or forged
// header, and believing it would allocate and zero hundreds of megabytes for a tiny file.
constexpr juce::int64 max_samples_per_compressed_byte = 16384;

// The PCM readers copy frames through a working buffer of this many bytes, and never finish a
// read whose frames are larger.
constexpr int largest_pcm_frame_read = 480 * 3 * 4;

bool is_pcm (const juce::AudioFormat& format)
{
    return dynamic_cast<const juce::WavAudioFormat*> (&format) != nullptr
           || dynamic_cast<const juce::AiffAudioFormat*> (&format) != nullptr;
}

/** False for a PCM header the reader accepts but cannot read: a sample size it does not
    decode (it would leave the samples unwritten) or frames too large for its working buffer (it
    would loop forever). */
bool reader_can_deliver (const juce::AudioFormat& format, const juce::AudioFormatReader& reader)
{
    if (! is_pcm (format))
        return true;

    const auto bits = reader.bitsPerSample;
    if (bits != 8 && bits != 16 && bits != 24 && bits != 32)
        return false;

    return juce::int64 (reader.numChannels) * (bits / 8) <= largest_pcm_frame_read;
}

/** The most samples per channel that `stream_bytes` of this reader's file can hold. */
juce::int64 samples_the_file_can_hold (const juce::AudioFormat& format, const juce::AudioFormatReader& reader,
                                       juce::int64 stream_bytes)
{
    if (stream_bytes < 0)
        return WavLoader::max_length; // a stream of unknown size: only the general cap applies

    if (is_pcm (format))
    {
        // A data chunk that claims more than the file holds (a cut-off download, a damaged header)
        // ends where the file ends, not in zeros.
        const auto bytes_per_frame = std::max<juce::int64> (1, juce::int64 (reader.numChannels) * (reader.bitsPerSample / 8));
        return stream_bytes / bytes_per_frame;
    }

    return stream_bytes * max_samples_per_compressed_byte;
}

juce::MemoryBlock little_endian_floats (const float* data, int count)
{
    juce::MemoryBlock block (size_t (count) * 4);
    auto* out = static_cast<char*> (block.getData());

    for (int i = 0; i < count; ++i)
    {
        juce::uint32 bits;
        std::memcpy (&bits, data + i, 4);
        bits = juce::ByteOrder::swapIfBigEndian (bits);
        std::memcpy (out + size_t (i) * 4, &bits, 4);
    }

    return block;
}
} // namespace
} // namespace wav_loader_detail

WavLoader::WavLoader (juce::File file_to_read, bool normalise, bool)
    : file (std::move (file_to_read))
{
    _read_file (normalise, {});
}

WavLoader::WavLoader (juce::File file_to_read, bool normalise, const StopCheck& should_stop)
    : file (std::move (file_to_read))
{
    _read_file (normalise, should_stop);
}

void WavLoader::_read_file (bool normalise, const StopCheck& should_stop)
{
    // Only regular files: opening a FIFO would wait for a writer for ever.
    if (file == juce::File() || ! FileHelper::is_regular_file (file))
        return;

    file_usable = true;

    read_from ([this]() -> std::unique_ptr<juce::InputStream>
               {
                   auto stream = std::make_unique<juce::FileInputStream> (file);
                   if (stream->failedToOpen())
                       return nullptr;
                   return stream;
               },
               [this] (juce::AudioFormat& format) { return format.canHandleFile (file); },
               normalise, max_length, should_stop);
}

WavLoader::~WavLoader() = default;

void WavLoader::_forget_samples()
{
    loaded = false;
    stereo = false;
    length = 0;
    sample_rate = -1.0;
    buffer.setSize (0, 0);
}

void WavLoader::read_from (const StreamOpener& open, const FormatFilter& accepts, bool normalise, int max_samples,
                           const StopCheck& should_stop)
{
    _forget_samples();

    // The basic formats (WAV, AIFF, FLAC, Ogg Vorbis), then MP3 through libmpg123.
    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    formats.registerFormat (new Mp3AudioFormat(), false);

    for (auto* format : formats)
    {
        if (! accepts (*format))
            continue;

        auto stream = open();
        if (stream == nullptr)
            continue;

        const auto stream_bytes = stream->getTotalLength();

        // The reader takes the stream over when it opens; when it fails it deletes the stream.
        std::unique_ptr<juce::AudioFormatReader> reader (format->createReaderFor (stream.release(), true));
        if (reader == nullptr || ! wav_loader_detail::reader_can_deliver (*format, *reader))
            continue;

        const auto stated = std::max<juce::int64> (0, reader->lengthInSamples);
        const auto possible = wav_loader_detail::samples_the_file_can_hold (*format, *reader, stream_bytes);

        loaded = true;
        sample_rate = reader->sampleRate;
        stereo = reader->numChannels >= 2;
        length = int (std::min ({ stated, possible, juce::int64 (std::max (0, max_samples)) }));

        buffer.setSize (stereo ? 2 : 1, length);

        // In blocks, so that a long or slowly decoded file can be given up between them.
        constexpr int block = 1 << 18;
        for (int start = 0; start < length; start += block)
        {
            const bool stopped = should_stop && should_stop();
            if (stopped || ! reader->read (&buffer, start, std::min (block, length - start), start, true, stereo))
            {
                // Stopped, or the reader could not deliver the samples it promised: nothing
                // usable was read.
                _forget_samples();
                return;
            }
        }

        if (normalise && ! buffer.hasBeenCleared())
        {
            float peak = 0.0f;
            for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
            {
                const auto range = buffer.findMinMax (ch, 0, length);
                peak = std::max ({ peak, std::abs (range.getStart()), std::abs (range.getEnd()) });
            }

            if (peak > 0.0f)
                buffer.applyGain (1.0f / peak);
        }

        return;
    }
}

FloatArray::Floats WavLoader::get_channel_as_array (int min_length, int, float max_seconds, bool first) const
{
    juce::int64 target = std::max (min_length, length);
    if (max_seconds > 0.0f)
    {
        // In double and clamped, so that no product of seconds and rate overflows the cast.
        const double limit = std::trunc (double (max_seconds) * sample_rate);
        if (! std::isnan (limit))
            target = std::min<juce::int64> (target, juce::int64 (std::clamp (limit, -1.0, double (max_length))));
    }

    FloatArray::Floats result;

    if (loaded && length > 0 && buffer.getNumChannels() > 0)
    {
        // Channel 1 of a mono file does not exist: its only channel stands in.
        const int channel = first ? 0 : std::min (1, buffer.getNumChannels() - 1);
        result.addArray (buffer.getReadPointer (channel), length);
    }

    if (target > result.size())
        result.insertMultiple (-1, 0.0f, int (target - result.size()));

    return result;
}

juce::var WavLoader::get_as_var_from_wav (const float* data, int count)
{
    if (data == nullptr || count < 0)
        count = 0;

    juce::Array<juce::var> items;
    items.add (sample_data_magic);
    items.add (count);
    items.add (44100.0);
    items.add (juce::var (wav_loader_detail::little_endian_floats (data, count)));
    return juce::var (std::move (items));
}

FloatArray::Floats WavLoader::get_from_wav_as_var (juce::var v)
{
    FloatArray::Floats samples;
    const auto* items = v.getArray();
    if (items == nullptr)
        return samples;

    const int stated = items->size() >= 2 ? VarReading::to_int (items->getReference (1)) : 0;
    const auto* block = items->size() >= 4 ? items->getReference (3).getBinaryData() : nullptr;
    if (stated <= 0 || block == nullptr)
        return samples;

    // Never more than the block really holds, whatever the stated count says.
    const int count = int (std::min<size_t> (size_t (stated), block->getSize() / 4));
    samples.resize (count);

    const auto* in = static_cast<const char*> (block->getData());
    auto* out = samples.getRawDataPointer();

    for (int i = 0; i < count; ++i)
    {
        const juce::uint32 bits = juce::ByteOrder::littleEndianInt (in + size_t (i) * 4);
        std::memcpy (out + i, &bits, 4);
    }

    return samples;
}

void PrepareMonoSample::load_wav (juce::File file, CHANNELS channels, const WavLoader::StopCheck& should_stop)
{
    const WavLoader loader (file, false, should_stop);

    sample_rate = loader.sample_rate;
    name = file.getFileName();
    samples.clearQuick();

    if (channels == LEFT || ! loader.stereo)
    {
        if (loader.loaded && loader.length > 0)
            samples.addArray (loader.buffer.getReadPointer (0), loader.length);
    }
    else if (channels == RIGHT)
    {
        samples = loader.get_channel_as_array (0, 0, -1.0f, ! loader.stereo);
    }

    FloatArray::normalize (samples);
}

} // namespace tlvn
