/*
 * Decodes MPEG audio from a juce::InputStream with libmpg123 and hands it out as 32-bit float
 * samples. createReaderFor sets up a decoder whose read and seek calls go through two callbacks to
 * the stream, pins the format, scans for the length and rewinds before it builds the reader. The
 * reader then pulls interleaved blocks and spreads them over the destination channels. Decoder and
 * reader share the stream's position, so nothing else may move the stream while the reader lives.
 */
#include "resynth/mp3_audio_format.h"

#include <mpg123.h>

#include <algorithm>
#include <limits>
#include <memory>
#include <vector>

namespace tlvn
{
namespace mp3_audio_format_detail
{
namespace
{
// The stream behind libmpg123's read and seek calls.
mpg123_ssize_t read_stream (void* handle, void* buffer, size_t bytes)
{
    auto* stream = static_cast<juce::InputStream*> (handle);
    // InputStream::read takes an int, so a larger request is cut to the int maximum; a short read
    // is allowed here.
    const auto count = (int) std::min<size_t> (bytes, size_t (std::numeric_limits<int>::max()));
    return stream->read (buffer, count);
}

// Follows lseek: returns the new absolute position, or -1 on failure. With 1000 bytes in total,
// offset -128 from SEEK_END leads to 872.
off_t seek_stream (void* handle, off_t offset, int whence)
{
    auto* stream = static_cast<juce::InputStream*> (handle);
    juce::int64 target = offset;
    if (whence == SEEK_CUR)
        target += stream->getPosition();
    else if (whence == SEEK_END)
    {
        // A negative total means the stream doesn't know its length, so there is no end to seek
        // from.
        const auto total = stream->getTotalLength();
        if (total < 0)
            return -1;
        target += total;
    }

    if (target < 0 || ! stream->setPosition (target))
        return -1;
    return (off_t) stream->getPosition();
}

struct HandleDeleter
{
    void operator() (mpg123_handle* handle) const
    {
        mpg123_close (handle);
        mpg123_delete (handle);
    }
};

using Handle = std::unique_ptr<mpg123_handle, HandleDeleter>;

class Mp3Reader : public juce::AudioFormatReader
{
public:
    // Takes over the stream through the base class, which deletes it. The decoder must already
    // stand at sample 0, since `_position` starts there without a seek.
    Mp3Reader (juce::InputStream* source, Handle decoder, long rate, int channels, juce::int64 length)
        : juce::AudioFormatReader (source, "MP3 file")
        , _decoder (std::move (decoder))
    {
        sampleRate = double (rate);
        numChannels = (unsigned int) channels;
        lengthInSamples = length;
        bitsPerSample = 32;
        // Tells the framework that the int buffers passed to readSamples hold floats, which is why
        // they are reinterpreted below.
        usesFloatingPointData = true;
    }

    // Returns true even when decoding fails: a caller gets silence in place of an error.
    bool readSamples (int* const* dest, int num_dest_channels, int dest_offset, juce::int64 start,
                      int num_samples) override
    {
        const int channels = int (numChannels);

        // Past the end, or anywhere the stream gives out, reads as silence.
        clearSamplesBeyondAvailableLength (dest, num_dest_channels, dest_offset, start, num_samples, lengthInSamples);

        // Consecutive reads go on without a seek. The call above has cut num_samples to what lies
        // before the end: for length 1000, start 900 and 300 samples, 100 remain. A start beyond
        // the end makes it negative, and then neither the loop nor the fill writes a sample.
        if (start != _position && ! _seek (start))
            return _silence (dest, num_dest_channels, dest_offset, num_samples);

        int done = 0;
        while (done < num_samples)
        {
            // A request for 10000 frames is decoded as 4096, 4096 and 1808.
            const int frames = std::min (num_samples - done, block_frames);
            _interleaved.resize (size_t (frames) * size_t (channels));

            size_t bytes = 0;
            const int result = mpg123_read (_decoder.get(), reinterpret_cast<unsigned char*> (_interleaved.data()),
                                            _interleaved.size() * sizeof (float), &bytes);
            // Bytes to whole frames: 32768 bytes of stereo float are 32768 / 8 = 4096.
            const int got = int (bytes / (sizeof (float) * size_t (channels)));

            for (int ch = 0; ch < num_dest_channels; ++ch)
            {
                if (dest[ch] == nullptr)
                    continue;
                auto* out = reinterpret_cast<float*> (dest[ch]) + dest_offset + done;
                // Destination channels the file doesn't have are zeroed, not filled with a copy of
                // another channel.
                if (ch < channels)
                    for (int i = 0; i < got; ++i)
                        out[i] = _interleaved[size_t (i * channels + ch)];
                else
                    std::fill (out, out + got, 0.0f);
            }

            // Frames that arrive together with a result other than MPG123_OK are kept; the result
            // is looked at only afterwards.
            done += got;
            _position += got;

            // A new format mid-stream would change the layout: the rest reads as silence, as
            // does the end of the stream or a damaged one.
            if (got == 0 || result != MPG123_OK)
            {
                if (done < num_samples)
                    _silence (dest, num_dest_channels, dest_offset + done, num_samples - done);
                _position = -1; // unknown: the next read seeks
                break;
            }
        }

        return true;
    }

private:
    static constexpr int block_frames = 4096;

    // Succeeds only when the decoder lands exactly on the sample. Otherwise `_position` keeps
    // where it did land, or -1 after an error.
    bool _seek (juce::int64 sample)
    {
        const auto reached = mpg123_seek (_decoder.get(), off_t (sample), SEEK_SET);
        _position = reached >= 0 ? juce::int64 (reached) : -1;
        return _position == sample;
    }

    static bool _silence (int* const* dest, int num_dest_channels, int offset, int count)
    {
        for (int ch = 0; ch < num_dest_channels; ++ch)
            if (dest[ch] != nullptr)
                std::fill_n (reinterpret_cast<float*> (dest[ch]) + offset, count, 0.0f);
        return true;
    }

    // Destroyed before the base class deletes the stream, so the decoder is closed while the
    // stream still exists.
    Handle _decoder;
    juce::int64 _position = 0;
    std::vector<float> _interleaved;
};
} // namespace
} // namespace mp3_audio_format_detail

Mp3AudioFormat::Mp3AudioFormat()
    : juce::AudioFormat ("MP3 file", ".mp3")
{
}

Mp3AudioFormat::~Mp3AudioFormat() = default;

juce::Array<int> Mp3AudioFormat::getPossibleSampleRates()
{
    return { 8000, 11025, 12000, 16000, 22050, 24000, 32000, 44100, 48000 };
}

juce::Array<int> Mp3AudioFormat::getPossibleBitDepths()
{
    return { 32 };
}

juce::AudioFormatReader* Mp3AudioFormat::createReaderFor (juce::InputStream* source, bool delete_stream_if_opening_fails)
{
    // Every failure after the null check has to leave through this, or a stream the caller gave
    // away would leak.
    const auto fail = [source, delete_stream_if_opening_fails]() -> juce::AudioFormatReader*
    {
        if (delete_stream_if_opening_fails)
            delete source;
        return nullptr;
    };

    if (source == nullptr)
        return nullptr;

    int error = MPG123_OK;
    mp3_audio_format_detail::Handle decoder (mpg123_new (nullptr, &error));
    if (decoder == nullptr)
        return fail();

    // Float output at the stream's own rate and channel count: no conversion inside libmpg123.
    mpg123_param (decoder.get(), MPG123_FLAGS, MPG123_QUIET, 0.0);
    // Clears the accepted formats first, so that only float output, added per rate below, can be
    // chosen.
    mpg123_format_none (decoder.get());
    const long* rates = nullptr;
    size_t rate_count = 0;
    mpg123_rates (&rates, &rate_count);
    for (size_t i = 0; i < rate_count; ++i)
        mpg123_format (decoder.get(), rates[i], MPG123_MONO | MPG123_STEREO, MPG123_ENC_FLOAT_32);

    // The callbacks must be in place before the handle is opened. The null cleanup callback means
    // that closing the decoder never deletes the stream, whose owner is the reader or, on failure,
    // whoever the flag says.
    if (mpg123_replace_reader_handle (decoder.get(), mp3_audio_format_detail::read_stream, mp3_audio_format_detail::seek_stream, nullptr) != MPG123_OK
        || mpg123_open_handle (decoder.get(), source) != MPG123_OK)
        return fail();

    long rate = 0;
    int channels = 0;
    int encoding = 0;
    if (mpg123_getformat (decoder.get(), &rate, &channels, &encoding) != MPG123_OK || rate <= 0
        || (channels != 1 && channels != 2) || encoding != MPG123_ENC_FLOAT_32)
        return fail();

    // Fixes the format found: a later frame of another layout ends the audio instead.
    mpg123_format_none (decoder.get());
    mpg123_format (decoder.get(), rate, channels, MPG123_ENC_FLOAT_32);

    // The exact length needs one pass over the stream (no seek table is trusted).
    if (mpg123_scan (decoder.get()) != MPG123_OK)
        return fail();
    const auto length = mpg123_length (decoder.get());
    // The scan moves through the stream, so the decoder is rewound to the sample 0 the reader
    // assumes. A length of 0 or a negative error code counts as failure.
    if (length <= 0 || mpg123_seek (decoder.get(), 0, SEEK_SET) != 0)
        return fail();

    // From here the reader owns both stream and decoder, and the caller owns the reader.
    return new mp3_audio_format_detail::Mp3Reader (source, std::move (decoder), rate, channels, juce::int64 (length));
}

juce::AudioFormatWriter* Mp3AudioFormat::createWriterFor (juce::OutputStream*, double, unsigned int, int,
                                                          const juce::StringPairArray&, int)
{
    return nullptr;
}

} // namespace tlvn
