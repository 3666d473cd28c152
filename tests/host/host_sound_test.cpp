// What a player hears from the default patch through the bundle: a rolling MPE chord that
// sounds, stays finite, below the output stage's ceiling and free of sub-normal numbers, and
// falls silent after the release; notes held for ten seconds that keep sounding; a short phrase
// rendered offline into a 24-bit WAV file.

#include "host/host_fixture.h"

#include "support/test_environment.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <random>

namespace tlvn::host
{
namespace host_sound_test
{

/** The output stage's soft clip never goes above this, whatever comes into it. */
constexpr float output_ceiling = 5.0f / 3.0f;

/** Silence as a host meter shows it: below -100 dBFS. */
constexpr float silent = 1e-5f;

/** A main envelope time in seconds ("Attack", "Release"), read from its text as the host shows
    it; −1 when there is no such parameter. */
double main_envelope_seconds (juce::AudioPluginInstance& instance, const juce::String& stage)
{
    for (auto* parameter : product_parameters (instance))
        if (parameter->getName (64) == "Main Adsr " + stage)
        {
            const auto text = parameter->getCurrentValueAsText();
            const double value = text.getDoubleValue();
            return text.containsIgnoreCase ("ms") ? value / 1000.0 : value;
        }
    return -1.0;
}

/** A new note every 100 ms up to 24 held, each on its own member channel (2 to 16 in turn) at a
    random sample inside its block, with its own pitch bend, pressure and CC 74 moving while it
    sounds; then every note off at once. */
std::vector<TimedMidi> rolling_mpe_chord (double rate, int64_t& all_off_at, uint32_t seed)
{
    std::mt19937 generator (seed);
    std::uniform_int_distribution<int> jitter (0, 511);
    std::vector<TimedMidi> events;
    const auto step = int64_t (0.1 * rate);

    for (int i = 0; i < 24; ++i)
    {
        const int channel = 2 + i % 15;
        const int note = 36 + (i * 5) % 48;
        const auto at = step * i + jitter (generator);
        events.push_back ({ at, juce::MidiMessage::noteOn (channel, note, juce::uint8 (60 + i)) });
        for (int k = 1; k <= 4; ++k)
        {
            const auto later = at + k * step / 5;
            events.push_back ({ later, juce::MidiMessage::pitchWheel (channel, 8192 + (k % 2 == 0 ? 1 : -1) * 400 * k) });
            events.push_back ({ later + 1, juce::MidiMessage::channelPressureChange (channel, 30 * k) });
            events.push_back ({ later + 2, juce::MidiMessage::controllerEvent (channel, 74, 20 + 25 * k) });
        }
    }

    all_off_at = step * 24 + int64_t (0.5 * rate);
    for (int i = 0; i < 24; ++i)
        events.push_back ({ all_off_at + i, juce::MidiMessage::noteOff (2 + i % 15, 36 + (i * 5) % 48) });

    std::stable_sort (events.begin(), events.end(), [] (const auto& a, const auto& b) { return a.position < b.position; });
    return events;
}

void expect_clean (const OutputScan& scan, const std::string& what)
{
    EXPECT_TRUE (scan.all_finite()) << what << ": " << scan.non_finite << " samples not finite, the first at sample "
                                    << scan.first_non_finite_at;
    EXPECT_LE (scan.peak, output_ceiling) << what << ": above the output stage's ceiling";
    EXPECT_EQ (scan.denormals, 0) << what << ": sub-normal samples";
}

TEST_F (DefaultPatchHost, RollingMpeChordSoundsCleanlyAndFallsSilentAfterTheRelease)
{
    for (const auto& [rate, block] : { std::pair { 48000.0, 512 }, { 44100.0, 33 }, { 96000.0, 1024 } })
    {
        const auto what = "a rolling MPE chord of up to 24 notes at " + habit (rate, block);
        SCOPED_TRACE (what);
        auto instance = open_settled (rate, block);
        ASSERT_NE (instance, nullptr);

        const double attack = main_envelope_seconds (*instance, "Attack");
        const double release = main_envelope_seconds (*instance, "Release");
        ASSERT_GE (attack, 0.0) << "no main envelope attack among the parameters";
        ASSERT_GT (release, 0.0) << "no main envelope release among the parameters";

        int64_t all_off_at = 0;
        const auto events = rolling_mpe_chord (rate, all_off_at, uint32_t (block));
        const auto first_note = events.front().position;

        // Up to the note-offs, in blocks that change size at random.
        Player player (*instance, block);
        player.play (all_off_at, random_blocks (block, block + 1), events);
        expect_clean (player.scan, what + ", notes held");
        ASSERT_GE (player.scan.first_sound_at, 0) << "no sound at all";
        EXPECT_LT (player.scan.first_sound_at - first_note, int64_t ((attack + 0.05) * rate))
            << "sound came later than the main envelope's attack (" << attack << " s) after the first note";
        std::printf ("%s: RMS %.1f dBFS, peak %.1f dBFS\n", what.c_str(), juce::Decibels::gainToDecibels (player.scan.rms(), -200.0),
                     juce::Decibels::gainToDecibels (double (player.scan.peak), -200.0));
        // The default patch plays a chord of up to 24 notes near -17 dBFS RMS, peaks near -4 dBFS.
        EXPECT_GT (player.scan.rms(), 0.05) << "the chord is far quieter than the default patch plays";
        EXPECT_LT (player.scan.peak, 1.0f) << "up to 24 notes of the default patch went above full scale";

        // The release, then one second more: from there on nothing but silence.
        const auto fade = int64_t ((release + 1.0) * rate);
        Player releasing (*instance, block);
        releasing.position = player.position;
        releasing.play_blocks (fade, block, events);
        expect_clean (releasing.scan, what + ", releasing");

        Player after (*instance, block);
        after.position = releasing.position;
        after.play_blocks (int64_t (0.5 * rate), block);
        EXPECT_LT (after.scan.peak, silent) << "still sounding " << release << " s (the main envelope's release) plus 1 s after the note-offs";
        EXPECT_EQ (after.scan.denormals, 0);
    }
}

TEST_F (DefaultPatchHost, NotesHeldForTenSecondsKeepSounding)
{
    constexpr double rate = 48000.0;
    constexpr int block = 256;
    auto instance = open_settled (rate, block);
    ASSERT_NE (instance, nullptr);

    std::vector<TimedMidi> chord;
    for (int i = 0; i < 8; ++i)
        chord.push_back ({ 17 + i * 3, juce::MidiMessage::noteOn (1, 40 + 7 * i, 0.8f) });

    // Second by second: every second of the ten keeps a good part of the level the chord
    // reached once its envelopes settled.
    Player player (*instance, block);
    std::vector<double> levels;
    for (int second = 0; second < 10; ++second)
    {
        const auto before = player.scan;
        player.play_blocks (int64_t (rate), block, chord);
        const auto energy = player.scan.sum_of_squares - before.sum_of_squares;
        levels.push_back (std::sqrt (energy / (2.0 * rate)));
    }
    expect_clean (player.scan, "8 notes held for 10 s at " + habit (rate, block));
    // The default patch holds 8 notes near 0.15 RMS (-17 dBFS).
    ASSERT_GT (levels[1], 0.05) << "8 notes held: far quieter than the default patch plays, in their second second";

    for (int second = 2; second < 10; ++second)
        EXPECT_GT (levels[size_t (second)], 0.5 * levels[1])
            << "second " << second + 1 << " of 10 with 8 notes held: the level fell from " << levels[1] << " to " << levels[size_t (second)];
}

// A render that starts on a note right after the instance is made, or right after a state
// arrives, keeps that note: the all-notes-off that ends every load goes ahead of it.
TEST_F (DefaultPatchHost, ANoteInTheFirstBlockAfterANewInstanceOrAStateSounds)
{
    constexpr double rate = 48000.0;
    constexpr int block = 256;
    constexpr int64_t note_at = 17;

    juce::MemoryBlock saved;
    {
        auto source = open_settled (rate, block);
        ASSERT_NE (source, nullptr);
        source->getStateInformation (saved);
    }

    const struct
    {
        const char* what;
        bool set_state;
        double playing_before;
    } cases[] = {
        { "a new instance", false, 0.0 },
        { "a state set just before the first block", true, 0.0 },
        { "a state set while playing", true, 0.3 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        auto instance = open (rate, block);
        ASSERT_NE (instance, nullptr);

        Player before (*instance, block);
        before.play_blocks (int64_t (c.playing_before * rate), block);
        if (c.set_state)
            instance->setStateInformation (saved.getData(), (int) saved.getSize());

        Player player (*instance, block);
        player.position = before.position;
        player.play_blocks (int64_t (0.2 * rate), block, { { player.position + note_at, juce::MidiMessage::noteOn (2, 57, 0.8f) } });
        ASSERT_GE (player.scan.first_sound_at, 0) << "the note never sounded";
        EXPECT_GE (player.scan.first_sound_at, note_at) << "sound before the note";
        EXPECT_LE (player.scan.first_sound_at, note_at + int64_t (0.001 * rate)) << "the note sounded late";
    }
}

TEST_F (DefaultPatchHost, ShortPhraseRendersOfflineToA24BitWavFile)
{
    constexpr double rate = 48000.0;
    constexpr int block = 1024;
    auto instance = open_settled (rate, block);
    ASSERT_NE (instance, nullptr);
    instance->setNonRealtime (true);

    // A small tune over a held low note: eighths at 120 BPM, then a chord.
    std::vector<TimedMidi> phrase;
    const auto eighth = int64_t (0.25 * rate);
    phrase.push_back ({ 0, juce::MidiMessage::noteOn (1, 36, 0.7f) });
    const int tune[] = { 60, 62, 64, 67, 69, 67, 64, 62 };
    for (int i = 0; i < 8; ++i)
    {
        phrase.push_back ({ eighth * i + 10, juce::MidiMessage::noteOn (2, tune[i], 0.8f) });
        phrase.push_back ({ eighth * (i + 1) - 200, juce::MidiMessage::noteOff (2, tune[i]) });
    }
    for (const int note : { 48, 55, 60, 64 })
        phrase.push_back ({ eighth * 8 + 5, juce::MidiMessage::noteOn (3, note, 0.75f) });
    for (const int note : { 36, 48, 55, 60, 64 })
        phrase.push_back ({ eighth * 12, juce::MidiMessage::noteOff (note == 36 ? 1 : 3, note) });
    std::stable_sort (phrase.begin(), phrase.end(), [] (const auto& a, const auto& b) { return a.position < b.position; });

    const auto length = eighth * 16;
    juce::AudioBuffer<float> rendered (2, int (length));
    rendered.clear();
    Player player (*instance, block);
    player.recording = &rendered;
    player.play_blocks (length, block, phrase);
    expect_clean (player.scan, "the phrase rendered offline at " + habit (rate, block));

    const test::TempFolder folder;
    const auto file = folder.file ("gravok_phrase.wav");
    {
        juce::WavAudioFormat wav;
        std::unique_ptr<juce::AudioFormatWriter> writer (
            wav.createWriterFor (new juce::FileOutputStream (file), rate, 2, 24, {}, 0));
        ASSERT_NE (writer, nullptr);
        ASSERT_TRUE (writer->writeFromAudioSampleBuffer (rendered, 0, rendered.getNumSamples()));
    }

    // Kept for listening when asked: TLVN_KEEP_RENDERS names the folder.
    if (const char* keep = std::getenv ("TLVN_KEEP_RENDERS"); keep != nullptr && *keep != 0)
    {
        const juce::File keep_folder (juce::File::getCurrentWorkingDirectory().getChildFile (keep));
        keep_folder.createDirectory();
        file.copyFileTo (keep_folder.getChildFile (file.getFileName()));
        std::printf ("render kept as %s\n", keep_folder.getChildFile (file.getFileName()).getFullPathName().toRawUTF8());
    }

    // Read back as a player would open it.
    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatReader> reader (wav.createReaderFor (new juce::FileInputStream (file), true));
    ASSERT_NE (reader, nullptr);
    EXPECT_EQ (reader->bitsPerSample, 24u);
    EXPECT_EQ (reader->numChannels, 2u);
    EXPECT_EQ (reader->sampleRate, rate);
    ASSERT_EQ (reader->lengthInSamples, length);

    juce::AudioBuffer<float> back (2, int (length));
    reader->read (&back, 0, int (length), 0, true, true);
    OutputScan heard;
    heard.add (back, int (length));

    const double rms_db = juce::Decibels::gainToDecibels (heard.rms(), -200.0);
    const double peak_db = juce::Decibels::gainToDecibels (double (heard.peak), -200.0);
    std::printf ("phrase: RMS %.1f dBFS, peak %.1f dBFS\n", rms_db, peak_db);
    // The default patch plays the phrase near -20 dBFS RMS, peaks near -4 dBFS.
    EXPECT_GT (rms_db, -30.0) << "the phrase is far quieter than the default patch plays";
    EXPECT_LT (rms_db, -10.0) << "the phrase is too loud";
    EXPECT_GT (peak_db, -16.0);
    EXPECT_LE (peak_db, 0.0) << "a 24-bit file holds nothing above full scale: the phrase clipped";
}

} // namespace
} // namespace tlvn::host
