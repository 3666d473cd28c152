/*
 * Exercises the path from an audio file on disk to float samples in memory, and the smaller steps
 * beside it. Most tests write a small file into a temporary folder, load it in the loader's
 * constructor and then read the loader's public fields, so a failed load has to show in those
 * fields. Files built or altered byte by byte cover headers that lie about their content. The MP3
 * format is also driven directly, to check who owns the stream. The last tests cover padding,
 * packing samples into a var and back, and the one-channel normalised form.
 */
#include "resynth/wav_loader.h"

#include "resynth/mp3_audio_format.h"
#include "support/forked_child.h"

#include "support/test_environment.h"
#include "test_wav.h"

#include <gtest/gtest.h>
#include <juce_audio_formats/juce_audio_formats.h>

#include <cmath>
#include <functional>

namespace tlvn
{
namespace wav_loader_test
{

using test::write_wav;

/** Channel c holds (c + 1) · 0.1 throughout, so each channel shows where it came from. */
float channel_value (int channel, int)
{
    return 0.1f * float (channel + 1);
}

TEST (WavLoader, ReadsTheFirstTwoChannelsOfAnyChannelCount)
{
    test::TempFolder folder;
    // The third channel holds 0.3, which must not reach the two-channel buffer either as a channel
    // of its own or mixed into the others.
    const auto three = write_wav (folder.file ("three.wav"), 3, 500, 48000.0, channel_value);

    const WavLoader loader (three, false);
    EXPECT_TRUE (loader.file_usable);
    EXPECT_TRUE (loader.loaded);
    EXPECT_TRUE (loader.stereo);
    EXPECT_EQ (loader.length, 500);
    EXPECT_EQ (loader.sample_rate, 48000.0);
    ASSERT_EQ (loader.buffer.getNumChannels(), 2);
    // The last frame of one channel and the first of the other are read, so a short or shifted
    // copy would show at one of the ends.
    EXPECT_FLOAT_EQ (loader.buffer.getSample (0, 499), 0.1f);
    EXPECT_FLOAT_EQ (loader.buffer.getSample (1, 0), 0.2f);

    const auto mono = write_wav (folder.file ("mono.wav"), 1, 300, 22050.0, channel_value);
    const WavLoader mono_loader (mono, false);
    EXPECT_TRUE (mono_loader.loaded);
    EXPECT_FALSE (mono_loader.stereo);
    // A mono file keeps one channel and is not doubled to two, so code that wants a second channel
    // has to check for it.
    EXPECT_EQ (mono_loader.buffer.getNumChannels(), 1);
}

TEST (WavLoader, NormalisingScalesTheLoudestSampleOfAllChannelsToOne)
{
    test::TempFolder folder;
    // The peak is negative and sits in the second channel. Its magnitude 0.5 gives a gain of 1 /
    // 0.5 = 2 for both channels: -0.5 becomes -1.0 with its sign kept, and 0.125 in the first
    // channel becomes 0.25. A gain per channel would have lifted the first channel to 1.0 and
    // changed the balance.
    const auto file = write_wav (folder.file ("quiet.wav"), 2, 100, 44100.0,
                                 [] (int ch, int i) { return ch == 1 && i == 40 ? -0.5f : 0.125f; });

    const WavLoader loader (file, true);
    EXPECT_FLOAT_EQ (loader.buffer.getSample (1, 40), -1.0f);
    EXPECT_FLOAT_EQ (loader.buffer.getSample (0, 3), 0.25f);

    const WavLoader untouched (file, false);
    EXPECT_FLOAT_EQ (untouched.buffer.getSample (1, 40), -0.5f);

    // Silence has no peak to scale by and stays silent.
    const auto silent = write_wav (folder.file ("silent.wav"), 1, 64, 44100.0, [] (int, int) { return 0.0f; });
    const WavLoader silent_loader (silent, true);
    EXPECT_TRUE (silent_loader.loaded);
    EXPECT_EQ (silent_loader.buffer.getMagnitude (0, 64), 0.0f);
}

/** A PCM WAV file of silence with any header values, written by hand. */
juce::MemoryBlock raw_wav (int channels, int bits, int frames)
{
    juce::MemoryOutputStream out;
    // Integer division: 2000 channels of 32 bits give 8000 bytes a frame, while one channel of 12
    // bits gives 12 / 8 = 1 byte, so the data chunk of that file holds one byte per frame.
    const int frame_bytes = channels * bits / 8;
    out.write ("RIFF", 4);
    // The RIFF size counts what follows this field: 4 bytes of "WAVE", 8 + 16 of the format chunk
    // and 8 of the data chunk's header make 36, then the samples. writeInt and writeShort write
    // little-endian, as WAV needs.
    out.writeInt (36 + frames * frame_bytes);
    out.write ("WAVEfmt ", 8);
    out.writeInt (16);
    out.writeShort (1);
    out.writeShort (short (channels));
    out.writeInt (44100);
    out.writeInt (44100 * frame_bytes);
    out.writeShort (short (frame_bytes));
    out.writeShort (short (bits));
    out.write ("data", 4);
    out.writeInt (frames * frame_bytes);
    out.writeRepeatedByte (0, size_t (frames * frame_bytes));
    return out.getMemoryBlock();
}

TEST (WavLoader, UnreadablePathsLeaveOnlyTheFlags)
{
    test::TempFolder folder;
    folder.file ("not audio.wav").replaceWithText ("RIFF? no, just text");
    // The size is passed explicitly because the data starts with a zero byte, which would end it
    // at once if it were taken as a C string.
    folder.file ("unknown.xyz").replaceWithData ("\0\1\2\3", 4);

    // Headers the framework's reader accepts but cannot read: it would never return from frames
    // wider than its working buffer, and would leave 12-bit samples unwritten.
    const auto wide = raw_wav (2000, 32, 2);
    folder.file ("2000 channels.wav").replaceWithData (wide.getData(), wide.getSize());
    const auto odd = raw_wav (1, 12, 8);
    folder.file ("12 bits.wav").replaceWithData (odd.getData(), odd.getSize());

    struct Case
    {
        juce::File file;
        // Tells a path that names an ordinary file from one that does not. It says nothing about
        // the content: the last four cases are usable and still fail to load.
        bool usable;
    };
    const Case cases[] = {
        { folder.file ("missing.wav"), false },
        { folder.get(), false },            // a folder
        { juce::File(), false },            // no path at all
        { folder.file ("not audio.wav"), true },
        { folder.file ("unknown.xyz"), true }, // no format takes the extension
        { folder.file ("2000 channels.wav"), true },
        { folder.file ("12 bits.wav"), true },
    };

    for (const auto& c : cases)
    {
        // Normalising is requested on purpose, so the failure path also runs with an empty buffer
        // that has no peak to find.
        const WavLoader loader (c.file, true);
        EXPECT_EQ (loader.file_usable, c.usable) << c.file.getFullPathName();
        EXPECT_FALSE (loader.loaded) << c.file.getFullPathName();
        EXPECT_FALSE (loader.stereo);
        EXPECT_EQ (loader.length, 0);
        EXPECT_EQ (loader.sample_rate, -1.0);
        EXPECT_EQ (loader.buffer.getNumSamples(), 0);
        // With no minimum length there is nothing to pad, so a failed load gives an empty array
        // and not a block of zeros.
        EXPECT_TRUE (loader.get_channel_as_array (0, 0, -1.0f, true).isEmpty());
    }
}

TEST (WavLoader, AFifoIsNotAUsableFile)
{
    test::TempFolder folder;
    const auto fifo = folder.file ("waiting.wav");
    ASSERT_TRUE (test::make_fifo (fifo));

    // Opening a FIFO for reading normally blocks until something opens it for writing, which
    // nothing does here. The load therefore runs in a child process, and the lambda returns its
    // verdict as a bool because a failed expectation in a child would not be recorded in this
    // process.
    EXPECT_TRUE (test::passes_in_child (
        [&]
        {
            const WavLoader loader (fifo, true);
            return ! loader.file_usable && ! loader.loaded;
        }));
}

/** MPEG-1 layer III frames (128 kbit/s, 44100 Hz, joint stereo or mono) of zero side
    information and main data: valid silence, 1152 samples per frame. */
juce::MemoryBlock mp3_silence (int frames, bool mono = false)
{
    juce::MemoryBlock mp3;
    for (int frame = 0; frame < frames; ++frame)
    {
        const juce::uint8 header[] = { 0xff, 0xfb, 0x90, juce::uint8 (mono ? 0xc4 : 0x64) };
        mp3.append (header, sizeof (header));
        // At 128 kbit/s and 44100 Hz an unpadded layer III frame takes 144 · 128000 / 44100 =
        // 417.9, cut to 417 bytes. After the 4 header bytes 413 zeros remain. With another size
        // the next header would not lie where the decoder looks for it.
        mp3.append (juce::MemoryBlock (417 - sizeof (header), true).getData(), 417 - sizeof (header));
    }
    return mp3;
}

TEST (WavLoader, ReadsMp3Files)
{
    test::TempFolder folder;
    for (const bool mono : { false, true })
    {
        const auto mp3 = mp3_silence (10, mono);
        const auto file = folder.file (mono ? "mono.mp3" : "silence.mp3");
        ASSERT_TRUE (file.replaceWithData (mp3.getData(), mp3.getSize()));

        const WavLoader loader (file, true);
        EXPECT_TRUE (loader.loaded);
        EXPECT_EQ (loader.stereo, ! mono);
        EXPECT_EQ (loader.sample_rate, 44100.0);
        // All ten frames count, 11520 samples, with nothing trimmed from the start or the end for
        // decoder delay.
        EXPECT_EQ (loader.length, 10 * 1152);
        EXPECT_EQ (loader.buffer.getMagnitude (0, loader.length), 0.0f);
    }
}

/** A stream that tells when it is deleted. */
struct WatchedStream : juce::MemoryInputStream
{
    // The base class is told to keep its own copy of the data, since callers pass temporaries such
    // as mp3_silence (6) that are gone before the stream is read. The flag is held by reference
    // and must outlive the stream, as the destructor writes to it.
    WatchedStream (const juce::MemoryBlock& data, bool& deleted_flag)
        : juce::MemoryInputStream (data, true)
        , deleted (deleted_flag)
    {
    }
    ~WatchedStream() override { deleted = true; }
    bool& deleted;
};

TEST (Mp3AudioFormat, DecodesThroughLibmpg123AndRefusesWhatItCannot)
{
    Mp3AudioFormat format;
    EXPECT_EQ (format.getFormatName(), "MP3 file");
    EXPECT_TRUE (format.canHandleFile (juce::File ("/x/a.MP3")));
    // The format only reads. The stream passed is null, so the refusal leaves nothing behind to
    // delete.
    EXPECT_EQ (format.createWriterFor (nullptr, 44100.0, 2, 16, {}, 0), nullptr);

    // A reader owns its stream, reads anywhere and gives silence past the end.
    bool deleted = false;
    {
        // The inner scope ends the reader's life before the flag is checked for the last time. The
        // flag is declared outside it, because the stream sets it while being destroyed.
        std::unique_ptr<juce::AudioFormatReader> reader (
            format.createReaderFor (new WatchedStream (mp3_silence (6), deleted), true));
        ASSERT_NE (reader, nullptr);
        EXPECT_EQ (reader->sampleRate, 44100.0);
        EXPECT_EQ (reader->numChannels, 2u);
        EXPECT_EQ (reader->lengthInSamples, 6 * 1152);

        juce::AudioBuffer<float> buffer (2, 3000);
        buffer.clear();
        // A marker in the otherwise clear buffer: a read that returned true without writing
        // anything would leave the 1.0 and fail the magnitude check below.
        buffer.setSample (0, 0, 1.0f);
        // The file has 6 · 1152 = 6912 samples. Reading 3000 from 5000 takes 1912 that exist and
        // 1088 beyond the end, which must be written as zeros while the read still reports
        // success.
        EXPECT_TRUE (reader->read (&buffer, 0, 3000, 5000, true, true)); // from the middle, past the end
        EXPECT_EQ (buffer.getMagnitude (0, 3000), 0.0f);
        EXPECT_TRUE (reader->read (&buffer, 0, 1000, 0, true, true)); // back to the start
        EXPECT_FALSE (deleted);
    }
    EXPECT_TRUE (deleted);

    // Anything that is not MPEG audio: no reader, and the stream deleted only when asked.
    const juce::MemoryBlock garbage[] = { juce::MemoryBlock(), juce::MemoryBlock (5000, true),
                                          juce::MemoryBlock ("RIFF....WAVEfmt ", 16) };
    for (const auto& bytes : garbage)
    {
        // Both ownership rules are tried on each input. The empty block, the zeros and the foreign
        // header may be refused at different points, and each refusal has to treat the stream
        // alike.
        for (const bool delete_it : { true, false })
        {
            bool gone = false;
            auto* stream = new WatchedStream (bytes, gone);
            EXPECT_EQ (format.createReaderFor (stream, delete_it), nullptr);
            EXPECT_EQ (gone, delete_it);
            // When deletion was not requested the stream still belongs to the caller. It is freed
            // only after the flag was compared, since deleting it sets the flag.
            if (! delete_it)
                delete stream;
        }
    }
}

TEST (WavLoader, AHeaderClaimingMoreThanTheFileHoldsEndsWhereTheFileEnds)
{
    test::TempFolder folder;
    const auto file = write_wav (folder.file ("cut.wav"), 2, 1000, 44100.0, channel_value);

    // Cut the file short, as an interrupted copy would: the header still claims 1000 frames.
    juce::MemoryBlock bytes;
    ASSERT_TRUE (file.loadFileAsData (bytes));
    // A frame is two channels of four bytes, so whatever exceeds 1000 · 8 bytes is header. Working
    // it out from the size avoids assuming a fixed header length.
    const auto header = bytes.getSize() - 1000 * 8;
    bytes.setSize (header + 100 * 8);
    ASSERT_TRUE (file.replaceWithData (bytes.getData(), bytes.getSize()));

    const WavLoader loader (file, false);
    EXPECT_TRUE (loader.loaded);
    // The upper bound leaves room for a length estimated from the whole file size, header
    // included. A header of 80 bytes, for example, would allow 100 + 10 frames. The lower bound
    // demands that the frames still present are not lost.
    EXPECT_LE (loader.length, 100 + int (header / 8));
    EXPECT_GE (loader.length, 100);
    // Frame 99 is the last one that survived the cut.
    EXPECT_FLOAT_EQ (loader.buffer.getSample (1, 99), 0.2f);
}

TEST (WavLoader, ACompressedFileCannotClaimFarMoreSamplesThanItsBytesCouldHold)
{
    test::TempFolder folder;
    const auto file = folder.file ("forged.flac");
    {
        juce::AudioBuffer<float> audio (1, 1000);
        audio.clear();
        audio.setSample (0, 10, 0.5f);
        juce::FlacAudioFormat flac;
        // The writer takes over the output stream. It has to be destroyed at the end of this
        // scope, because only then is the FLAC file complete on disk and ready to be loaded.
        std::unique_ptr<juce::AudioFormatWriter> writer (
            flac.createWriterFor (new juce::FileOutputStream (file), 44100.0, 1, 16, {}, 0));
        ASSERT_NE (writer, nullptr);
        writer->writeFromAudioSampleBuffer (audio, 0, 1000);
    }

    // Loading the untouched file first shows that it is valid, so what differs below comes from
    // the altered count alone.
    const WavLoader honest (file, false);
    ASSERT_TRUE (honest.loaded);
    EXPECT_EQ (honest.length, 1000);

    // Stream info: the sample count is the low 36 bits of the 8 bytes at offset 18. Claim 2^32 − 1.
    juce::MemoryBlock bytes;
    ASSERT_TRUE (file.loadFileAsData (bytes));
    auto* info = static_cast<juce::uint8*> (bytes.getData()) + 18;
    // The 36 bits are the low half of this byte and the four bytes after it. The mask clears the
    // top four bits of the count and keeps the upper half, which belongs to the sample format.
    // Setting the other four bytes to 0xff then gives 4294967295, more than an int can hold.
    info[3] = juce::uint8 (info[3] & 0xf0);
    info[4] = info[5] = info[6] = info[7] = 0xff;
    ASSERT_TRUE (file.replaceWithData (bytes.getData(), bytes.getSize()));

    // Believed, the claim would allocate and zero the full 96,000,000 samples.
    const WavLoader forged (file, false);
    ASSERT_TRUE (forged.loaded);
    // The limit grows with the file: 16384 samples per byte, so 100 bytes could claim at most
    // 1638400. The product is an int, so this test file must stay below 131072 bytes.
    EXPECT_LE (forged.length, int (bytes.getSize()) * 16384);
    EXPECT_GE (forged.length, 1000);
    EXPECT_FLOAT_EQ (forged.buffer.getSample (0, 10), 0.5f);
}

TEST (WavLoader, MaximumLengthLimitsOnlyThePadding)
{
    test::TempFolder folder;
    const auto one_second = write_wav (folder.file ("a.wav"), 1, 44100, 44100.0, [] (int, int) { return 0.5f; });
    // A rate of 1000 Hz makes the table easy to follow: 1000 samples are one second, and a limit
    // of 2 s is 2000 samples.
    const auto short_file = write_wav (folder.file ("b.wav"), 1, 1000, 1000.0, [] (int, int) { return 0.5f; });
    const auto ten_seconds = write_wav (folder.file ("c.wav"), 1, 10000, 1000.0, [] (int, int) { return 0.5f; });

    struct Case
    {
        juce::File file;
        int min_length;
        float max_seconds;
        int expected_size;
        int expected_samples; // then zeros
    };
    // The expected size is the larger of the file's own length and the padding goal, which is
    // min_length cut to max_seconds times the rate. A negative limit leaves the goal uncut. In the
    // last row the limit is 500 samples, yet all 1000 are returned.
    const Case cases[] = {
        { one_second, 4096, 2.0f, 44100, 44100 },   // longer than the minimum: unpadded
        { short_file, 4096, 2.0f, 2000, 1000 },     // padded up to 2 s, not to 4096
        { ten_seconds, 4096, 2.0f, 10000, 10000 },  // longer than the limit: all of it
        { short_file, 4096, -1.0f, 4096, 1000 },    // no limit: padded to the minimum
        { short_file, 0, 0.5f, 1000, 1000 },
    };

    for (const auto& c : cases)
    {
        const WavLoader loader (c.file, false);
        const auto samples = loader.get_channel_as_array (c.min_length, 0, c.max_seconds, true);
        ASSERT_EQ (samples.size(), c.expected_size) << c.file.getFileName() << " " << c.max_seconds;
        EXPECT_EQ (samples[c.expected_samples - 1], 0.5f);
        // Unpadded rows end on a real sample of 0.5, so the check for a trailing zero applies only
        // where padding was added.
        if (c.expected_size > c.expected_samples)
            EXPECT_EQ (samples.getLast(), 0.0f);
    }

    // The second channel of a mono file is its only channel, never a read past the buffer.
    const WavLoader mono (short_file, false);
    EXPECT_EQ (mono.get_channel_as_array (0, 0, -1.0f, false).size(), 1000);
}

TEST (WavLoader, SampleDataRoundTripsAsLittleEndianBytes)
{
    const float samples[] = { 1.0f, -0.25f, 3.5f };
    // The result is an array of four: a fixed number, the sample count, a rate and the raw bytes.
    // The rate is 44100 here although the call passes none.
    const auto v = WavLoader::get_as_var_from_wav (samples, 3);

    ASSERT_TRUE (v.isArray());
    ASSERT_EQ (v.size(), 4);
    EXPECT_TRUE (v[0].isInt());
    EXPECT_EQ (int (v[0]), 387598237);
    EXPECT_EQ (int (v[1]), 3);
    EXPECT_TRUE (v[2].isDouble());
    EXPECT_EQ (double (v[2]), 44100.0);
    ASSERT_TRUE (v[3].isBinaryData());
    ASSERT_EQ (v[3].getBinaryData()->getSize(), 12u);
    // Byte 3 of the first float is its most significant one, so finding 0x3f there proves the
    // little-endian order.
    EXPECT_EQ (static_cast<const juce::uint8*> (v[3].getBinaryData()->getData())[3], 0x3f); // 1.0f = 0x3f800000

    EXPECT_EQ (WavLoader::get_from_wav_as_var (v), FloatArray::Floats (samples, 3));

    // The reader looks only at the count and the bytes.
    auto changed = v.clone();
    // The clone has an array of its own. A plain copy of a var shares the array, and these changes
    // would reach v as well.
    changed.getArray()->set (0, 12);
    changed.getArray()->set (2, "anything");
    EXPECT_EQ (WavLoader::get_from_wav_as_var (changed), FloatArray::Floats (samples, 3));

    // A null pointer is accepted with a count of zero and still gives the full four-element form,
    // with an empty byte block that reads back as no samples.
    const auto none = WavLoader::get_as_var_from_wav (nullptr, 0);
    EXPECT_EQ (int (none[1]), 0);
    EXPECT_EQ (none[3].getBinaryData()->getSize(), 0u);
    EXPECT_TRUE (WavLoader::get_from_wav_as_var (none).isEmpty());
}

TEST (WavLoader, DamagedSampleDataGivesAtMostWhatTheBytesHold)
{
    // Ten bytes hold two whole floats and two bytes left over, which must not become a third
    // sample.
    const juce::var ten_bytes { juce::MemoryBlock (10, true) };
    const auto form = [] (juce::var count, juce::var bytes)
    { return juce::var (juce::Array<juce::var> { 387598237, count, 44100.0, bytes }); };

    struct Case
    {
        const char* what;
        juce::var v;
        int expected;
    };
    // The expected size is the count, raised to at least 0 and cut to the 2 floats available.
    // 1e300 and NaN matter because converting either directly to int is undefined in C++, so the
    // count has to be bounded first. Values of the wrong shape give no samples.
    const Case cases[] = {
        { "count above the bytes", form (1000000000, ten_bytes), 2 },
        { "count below the bytes", form (1, ten_bytes), 1 },
        { "negative count", form (-5, ten_bytes), 0 },
        { "huge double count", form (1e300, ten_bytes), 2 },
        { "NaN count", form (std::nan (""), ten_bytes), 0 },
        { "no byte block", form (3, juce::Array<juce::var> { 1, 2, 3 }), 0 },
        { "too short", juce::var (juce::Array<juce::var> { 387598237, 3 }), 0 },
        { "not an array", juce::var ("387598237"), 0 },
        { "void", juce::var(), 0 },
    };

    for (const auto& c : cases)
        EXPECT_EQ (WavLoader::get_from_wav_as_var (c.v).size(), c.expected) << c.what;
}

TEST (PrepareMonoSample, TakesOneChannelNormalisedOnItsOwnPeak)
{
    test::TempFolder folder;
    // The peaks differ so that a shared gain would show. On the left 0.8 becomes 1.0 and 0.1
    // becomes 0.125. On the right 0.25 is the peak, so 0.05 becomes 0.2; scaled by the left peak,
    // sample 9 would only reach -0.3125.
    const auto stereo = write_wav (folder.file ("stereo.wav"), 2, 200, 32000.0,
                                   [] (int ch, int i) { return ch == 0 ? (i == 7 ? 0.8f : 0.1f) : (i == 9 ? -0.25f : 0.05f); });
    const auto mono = write_wav (folder.file ("mono.wav"), 1, 50, 16000.0, [] (int, int i) { return i == 3 ? 0.5f : 0.25f; });

    PrepareMonoSample left;
    left.load_wav (stereo, PrepareMonoSample::LEFT);
    ASSERT_EQ (left.samples.size(), 200);
    EXPECT_FLOAT_EQ (left.samples[7], 1.0f);
    EXPECT_FLOAT_EQ (left.samples[0], 0.125f);
    EXPECT_EQ (left.sample_rate, 32000.0);
    EXPECT_EQ (left.name, "stereo.wav");

    PrepareMonoSample right;
    right.load_wav (stereo, PrepareMonoSample::RIGHT);
    ASSERT_EQ (right.samples.size(), 200);
    EXPECT_FLOAT_EQ (right.samples[9], -1.0f);
    EXPECT_FLOAT_EQ (right.samples[0], 0.2f);

    // Asking a mono file for its right side falls back to its one channel: the peak 0.5 becomes
    // 1.0 and 0.25 becomes 0.5.
    PrepareMonoSample mono_right;
    mono_right.load_wav (mono, PrepareMonoSample::RIGHT);
    ASSERT_EQ (mono_right.samples.size(), 50);
    EXPECT_FLOAT_EQ (mono_right.samples[3], 1.0f);
    EXPECT_FLOAT_EQ (mono_right.samples[0], 0.5f);

    // A failed load still records the file name, while the samples stay empty and the rate is -1,
    // so the name alone does not show that there is audio.
    PrepareMonoSample missing;
    missing.load_wav (folder.file ("gone.wav"), PrepareMonoSample::RIGHT);
    EXPECT_TRUE (missing.samples.isEmpty());
    EXPECT_EQ (missing.sample_rate, -1.0);
    EXPECT_EQ (missing.name, "gone.wav");
}

} // namespace
} // namespace tlvn
