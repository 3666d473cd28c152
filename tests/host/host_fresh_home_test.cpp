// The plug-in as a new user meets it: the bundle copied into place and nothing else, a home with
// no folder of ours. A new instance plays from its first note on, offline and in real time, and
// leaves behind only what it writes on purpose.

#include "host/host_fixture.h"

#include "support/test_environment.h"

#include <algorithm>

namespace tlvn::host
{
namespace host_fresh_home_test
{

/** Every file and folder under `root`, as paths relative to it. */
juce::StringArray everything_under (const juce::File& root)
{
    juce::StringArray paths;
    for (const auto& entry : juce::RangedDirectoryIterator (root, true, "*", juce::File::findFilesAndDirectories))
        paths.add (entry.getFile().getRelativePathFrom (root));
    paths.sort (false);
    return paths;
}

/** The host test without any product folder at the start: an empty home and XDG folders. */
class FreshHomeHost : public BundleHost
{
protected:
    void SetUp() override
    {
        for (const auto& entry : juce::RangedDirectoryIterator (test::isolated_home(), false, "*", juce::File::findFilesAndDirectories))
            entry.getFile().deleteRecursively();
        BundleHost::SetUp();
    }
};

/** 20 notes over 4 s, the first at sample 0, each 150 ms long, on member channels in turn. */
std::vector<TimedMidi> twenty_notes (double rate)
{
    std::vector<TimedMidi> events;
    for (int i = 0; i < 20; ++i)
    {
        const auto at = int64_t (0.2 * i * rate);
        const int channel = 2 + i % 15;
        const int key = 48 + (i * 7) % 24;
        events.push_back ({ at, juce::MidiMessage::noteOn (channel, key, 0.8f) });
        events.push_back ({ at + int64_t (0.15 * rate), juce::MidiMessage::noteOff (channel, key) });
    }
    std::stable_sort (events.begin(), events.end(), [] (const auto& a, const auto& b) { return a.position < b.position; });
    return events;
}

TEST_F (FreshHomeHost, ANewInstancePlaysFromItsFirstNoteAndWritesOnlyItsSettingsAndLog)
{
    const struct
    {
        const char* what;
        double rate;
        int block;
        bool offline;
        bool changing_blocks;
    } cases[] = {
        { "an offline bounce at 48 kHz in blocks of 4096", 48000.0, 4096, true, false },
        { "real time at 48 kHz in blocks of 64", 48000.0, 64, false, false },
        { "real time at 44.1 kHz in blocks of 512", 44100.0, 512, false, false },
        { "real time at 96 kHz in blocks that change size up to 1024", 96000.0, 1024, false, true },
    };

    for (const auto& c : cases)
    {
        const auto what = std::string (c.what);
        SCOPED_TRACE (what);
        auto instance = open (c.rate, c.block);
        ASSERT_NE (instance, nullptr);
        instance->setNonRealtime (c.offline);

        const auto length = int64_t (4.0 * c.rate);
        juce::AudioBuffer<float> rendered (2, int (length));
        rendered.clear();
        Player player (*instance, c.block);
        player.recording = &rendered;
        const auto events = twenty_notes (c.rate);
        if (c.changing_blocks)
            player.play (length, random_blocks (c.block, 7), events);
        else
            player.play_blocks (length, c.block, events);

        EXPECT_TRUE (player.scan.all_finite());
        ASSERT_GE (player.scan.first_sound_at, 0) << "no sound at all";
        EXPECT_LE (player.scan.first_sound_at, int64_t (0.001 * c.rate)) << "the note at sample 0 sounded late";

        // Every note is heard while it is held.
        for (size_t i = 0; i < events.size(); i += 2)
        {
            const auto from = int (events[i].position + int64_t (0.01 * c.rate));
            const auto to = int (events[i + 1].position);
            EXPECT_GT (rendered.getRMSLevel (0, from, to - from), 0.01f) << "note " << i / 2 + 1 << " of 20";
        }
    }

    // What new instances write on purpose, and nothing else: the log, the usage counters merged
    // when an instance ends, the settings when one changes, and the folders the product's
    // getters make for the user's presets, collections, setups and packs. Nothing of the
    // factory default patch: it comes from inside the bundle.
    const juce::StringArray on_purpose {
        ".local",
        ".local/state",
        ".local/state/Tolvane",
        ".local/state/Tolvane/Gravok_logfile.txt",
        ".local/share",
        ".local/share/Tolvane",
        ".local/share/Tolvane/Gravok",
        ".local/share/Tolvane/Gravok/Gravok.settings",
        ".local/share/Tolvane/Gravok/use_stats.txt",
        ".local/share/Tolvane/Gravok/USER PRESETS",
        ".local/share/Tolvane/Gravok/Collections",
        ".local/share/Tolvane/setups",
        ".local/share/Tolvane/Factory",
        ".local/share/Tolvane/Factory/Gravok",
        ".local/share/Tolvane/Factory/Gravok/PACKS",
    };
    // GLib's settings client in the host process keeps its own cache under ".cache/dconf" on
    // machines without a settings service; that is the desktop's file, not one of ours.
    const auto found = everything_under (test::isolated_home());
    for (const auto& path : found)
        if (path != ".cache" && ! path.startsWith (".cache/dconf"))
            EXPECT_TRUE (on_purpose.contains (path)) << "written by accident: " << path;
    EXPECT_TRUE (found.contains (".local/state/Tolvane/Gravok_logfile.txt"));
}

} // namespace host_fresh_home_test
} // namespace tlvn::host
