#include "ui_kit/named_colour.h"

#include "support/log_capture.h"
#include "support/test_environment.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <set>
#include <fcntl.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace tlvn
{
namespace named_colour_test
{

constexpr juce::uint32 red = 0xFFFF0000;

void read_text (ColourRegistry& registry, const juce::String& text)
{
    juce::MemoryInputStream in (text.toRawUTF8(), text.getNumBytesAsUTF8(), false);
    registry._read_from_stream (in);
}

/** Puts the process registry in a known state and leaves it in the normal mode. */
class GlobalRegistryTest : public ::testing::Test
{
protected:
    GlobalRegistryTest() { load ("shade0 = 0xFF000000\nshade9 = 0xFFFFFFFF\n"); }
    ~GlobalRegistryTest() override { registry().set_high_contrast_mode (false); }

    static ColourRegistry& registry() { return ColourRegistry::the_registry(); }

    /** Replaces the process registry's table by `text`. */
    void load (const juce::String& text)
    {
        const auto file = temp.file ("colours.txt");
        ASSERT_TRUE (file.replaceWithText (text));
        registry()._read_from_file (file);
    }

    /** What the bad-file cases start from and must leave. */
    void keep_one() { load ("keep = 0xFF0000AA\n"); }

    /** The log folds a line that repeats the one before into a count, as the same error from an
        earlier run of a test would: a line of its own comes between. */
    static void separate_log_lines() { TheLog::log_static_msg ("test " + juce::Uuid().toString()); }
    void expect_kept()
    {
        EXPECT_EQ (registry().get_num_colours(), 1);
        EXPECT_EQ (registry()._get_clr ("keep").getARGB(), 0xFF0000AAu);
    }

    test::TempFolder temp;
};

struct LineCase
{
    const char* text;
    const char* name;
    juce::uint32 argb;
    int num_colours; // the line's own entry counts; "base" is always there
};

TEST (ColourText, EachLineFollowsTheTextRules)
{
    const LineCase cases[] = {
        { "a = 0xff112233", "a", 0xFF112233, 2 },
        { "a = ff112233", "a", 0xFF112233, 2 },
        { "  a\t=  0xAbCdEf12  ", "a", 0xABCDEF12, 2 },
        // Only a lower-case "x" is a prefix: the rest is the name of a colour nobody defined.
        { "a = 0XFF112233", "a", red, 2 },
        { "a = 0x112233", "a", red, 2 },
        { "a = 0x", "a", red, 2 },
        { "a = 0xff112233 trailing", "a", red, 1 },
        { "a = 0xff1122334", "a", red, 2 },
        { "a = 0xff112233 // note", "a", 0xFF112233, 2 },
        { "a = 0xff112233# note", "a", 0xFF112233, 2 },
        { "// a = 0xff112233", "a", red, 1 },
        { "a = base", "a", 0xFF010203, 2 },
        { "a = base\nbase = 0xff999999", "a", 0xFF010203, 2 },
        { "a = later\nlater = 0xff999999", "a", red, 3 },
        { "a = 0xff112233\na = 0xff445566", "a", 0xFF445566, 2 },
        { "9a = 0xff445566", "9a", 0xFF445566, 2 },
        { "my a = 0xff445566", "my a", red, 1 },
        { "my-a = 0xff445566", "my-a", red, 1 },
        { "a = b = c", "a", red, 1 },
        { "a =", "a", red, 1 },
        { "= 0xff445566", "", red, 1 },
        { "a 0xff445566", "a", red, 1 },
        // Every kind of line end splits lines.
        { "x = 0xff112233\r\ny = x\rz = y\nw = z", "w", 0xFF112233, 5 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.text);
        ColourRegistry registry;
        read_text (registry, juce::String ("base = 0xFF010203\n") + c.text);

        EXPECT_EQ (registry._get_clr (c.name).getARGB(), c.argb);
        EXPECT_EQ (registry.get_num_colours(), c.num_colours);
    }
}

TEST (ColourText, IdentifiersAreTrimmedWordCharacters)
{
    EXPECT_EQ (ColourRegistry::_as_identifer ("  acc_2 \t"), "acc_2");
    EXPECT_EQ (ColourRegistry::_as_identifer ("9lives"), "9lives");
    EXPECT_EQ (ColourRegistry::_as_identifer ("a b"), "");
    EXPECT_EQ (ColourRegistry::_as_identifer ("a-b"), "");
    EXPECT_EQ (ColourRegistry::_as_identifer ("   "), "");
    EXPECT_EQ (ColourRegistry::_as_identifer (juce::CharPointer_UTF8 ("gr\xc3\xbcn")), "");
}

TEST (ColourRegistry, LookupsOfAnEmptyAFilledAndAHighContrastTable)
{
    ColourRegistry registry;
    EXPECT_EQ (registry._get_clr ("x").getARGB(), 0x00000000u);
    EXPECT_EQ (registry._get_high_contrast_mode_clr ("x").getARGB(), 0x00000000u);

    read_text (registry, "x = 0xff000010\n"
                         "hcm_x = 0xff0000ff\n"
                         "y = 0xff000020\n"
                         "hcm_only = 0xff000030\n");

    EXPECT_EQ (registry._get_clr ("x").getARGB(), 0xFF000010u);
    EXPECT_EQ (registry._get_clr ("missing").getARGB(), red);
    EXPECT_EQ (registry._get_clr ("X").getARGB(), red);

    EXPECT_EQ (registry._get_high_contrast_mode_clr ("x").getARGB(), 0xFF0000FFu);
    EXPECT_EQ (registry._get_high_contrast_mode_clr ("y").getARGB(), 0xFF000020u);
    // The variant alone does not make a name known.
    EXPECT_EQ (registry._get_high_contrast_mode_clr ("only").getARGB(), red);
    EXPECT_EQ (registry._get_high_contrast_mode_clr ("missing").getARGB(), red);
}

TEST_F (GlobalRegistryTest, TheEmbeddedTableHoldsItsFixedRows)
{
    ColourRegistryUpdater embedded;

    EXPECT_EQ (registry().get_num_colours(), 236);

    const std::pair<const char*, juce::uint32> rows[] = {
        { "shade0", 0xFF000000 }, { "shade02", 0xFF101010 }, { "shade05", 0xFF1A1A1A },
        { "shade1", 0xFF1F1F1F }, { "shade15", 0xFF232323 }, { "shade2", 0xFF2D2D2D },
        { "shade3", 0xFF3D3D3D }, { "shade4", 0xFF535353 }, { "shade41", 0xFF606060 },
        { "shade5", 0xFF909090 }, { "shade6", 0xFFB3B3B3 }, { "shade7", 0xFFD3D3D3 },
        { "shade8", 0xFFE3E3E3 }, { "shade9", 0xFFFFFFFF }, { "invisible", 0x00000000 },
        { "trans_dark", 0xC0202020 }, { "trans_light", 0x77FFFFFF }, { "high_contrast_gray", 0xFF808080 },
        { "hcm_shade05", 0xFF808080 }, { "hcm_shade41", 0xFF808080 }, { "hcm_shade6", 0xFFFFFFFF },
        { "hcm_text_on", 0xFFFFFFFF }, { "hcm_patch_back", 0xFF2D2D2D }, { "lila2", 0xFFB2B7FF },
        { "tuerkis", 0xFF18EAF1 }, { "acc_1", 0xFFB2B7FF }, { "acc_2", 0xFF18EAF1 },
        { "on_clr", 0xFFFFFFFF }, { "off_clr", 0xFF909090 }, { "dialog_red", 0xFFFF0000 },
        { "dialog_green", 0xFF18EAF1 }, { "panel_back_clr", 0xFF000000 }, { "resize_grab_light", 0xFF909090 },
        { "resize_grab_dark", 0xFF2D2D2D }, { "patch_back", 0xFF000000 }, { "back_1", 0xFF000000 },
    };

    for (const auto& [name, argb] : rows)
        EXPECT_EQ (registry()._get_clr (name).getARGB(), argb) << name;

    EXPECT_EQ (registry()._get_high_contrast_mode_clr ("patch_back").getARGB(), 0xFF2D2D2Du);
    EXPECT_EQ (registry()._get_high_contrast_mode_clr ("acc_2").getARGB(), 0xFF18EAF1u);
    EXPECT_EQ (registry()._get_high_contrast_mode_clr ("shade3").getARGB(), 0xFF808080u);

    // A block panel's line rests dim and lights red; the high contrast lifts both.
    EXPECT_EQ (registry()._get_clr ("frame_clr").getARGB(), 0xFF3D3D3Du);
    EXPECT_EQ (registry()._get_high_contrast_mode_clr ("frame_clr").getARGB(), 0xFF909090u);
    EXPECT_EQ (registry()._get_high_contrast_mode_clr ("block_clip_clr").getARGB(), 0xFFFF0000u);
    EXPECT_EQ (registry()._get_high_contrast_mode_clr ("block_right_acc").getARGB(), 0xFF8CF7FAu);

    // The elements' own defaults are in it.
    for (const char* name : { "block_disabled_frame_clr", "shade4", "invisible" })
        EXPECT_NE (registry()._get_clr (name).getARGB(), red) << name;
}

TEST_F (GlobalRegistryTest, NamedColoursLookUpOnlyWhenTheirNameChanges)
{
    NamedColour colour ("shade0");
    EXPECT_EQ (colour.get_clr().getARGB(), 0xFF000000u);

    // A reload does not reach a colour that keeps its name, in the normal mode.
    load ("shade0 = 0xFF444444\nshade9 = 0xFFFFFFFF\nhcm_shade9 = 0xFF00FF00\n");
    EXPECT_EQ (colour.get_clr().getARGB(), 0xFF000000u);
    EXPECT_EQ (NamedColour ("shade0").get_clr().getARGB(), 0xFF444444u);

    colour._name = "shade9";
    EXPECT_EQ (colour.get_clr().getARGB(), 0xFFFFFFFFu);
    EXPECT_EQ (colour._looked_up_name, "shade9");

    // The high-contrast mode asks the registry on every read, so reloads show at once.
    registry().set_high_contrast_mode (true);
    EXPECT_EQ (colour.get_clr().getARGB(), 0xFF00FF00u);
    load ("shade9 = 0xFF123456\n");
    EXPECT_EQ (colour.get_clr().getARGB(), 0xFF123456u);

    registry().set_high_contrast_mode (false);
    EXPECT_EQ (colour.get_clr().getARGB(), 0xFFFFFFFFu);

    NamedColour unknown ("no_such_colour");
    EXPECT_EQ (unknown.get_clr().getARGB(), red);
}

TEST_F (GlobalRegistryTest, AMissingNameGivesTheFallbackInBothModesAndOneLogLine)
{
    keep_one();
    const juce::String missing = "missing_" + juce::Uuid().toString();
    separate_log_lines();
    const test::LogCapture log;
    for (int i = 0; i < 3; ++i)
    {
        EXPECT_EQ (registry()._get_clr (missing).getARGB(), red);
        EXPECT_EQ (registry()._get_high_contrast_mode_clr (missing).getARGB(), red);
        EXPECT_EQ (NamedColour (missing).get_clr().getARGB(), red);
    }
    EXPECT_EQ (log.static_errors(),
               juce::StringArray ("There is no colour named '" + missing + "': the fallback colour is used"));
    EXPECT_EQ (registry()._get_clr ("keep").getARGB(), 0xFF0000AAu);
}

TEST_F (GlobalRegistryTest, AColourFileReplacesTheTableAndBadFilesLeaveItAlone)
{
    keep_one();


    {
        // Nothing there to read: silently nothing.
        const test::LogCapture log;
        registry()._read_from_file (juce::File());
        registry()._read_from_file (temp.file ("missing.txt"));
        registry()._read_from_file (temp.get());
        expect_kept();
        EXPECT_TRUE (log.static_errors().isEmpty()) << log.static_errors().joinIntoString ("\n");
    }

    {
        // Too large: refused before anything is read, with one line.
        const auto big = temp.file ("big.txt");
        juce::MemoryOutputStream text;
        text << "keep = 0xFF00FF00\n#";
        text.writeRepeatedByte (' ', (size_t) ColourRegistry::max_file_size);
        ASSERT_TRUE (big.replaceWithData (text.getData(), text.getDataSize()));

        separate_log_lines();
        const test::LogCapture log;
        registry()._read_from_file (big);
        expect_kept();
        ASSERT_EQ (log.static_errors().size(), 1);
        EXPECT_TRUE (log.static_errors()[0].contains (big.getFullPathName()));
    }

    // A good file replaces everything; its malformed lines are skipped.
    load ("a = 0xFF000001\nbroken line\nb c = 0xFF000002\nc = a\n");
    EXPECT_EQ (registry().get_num_colours(), 2);
    EXPECT_EQ (registry()._get_clr ("keep").getARGB(), red);
    EXPECT_EQ (registry()._get_clr ("c").getARGB(), 0xFF000001u);

    // A readable file without one good line leaves an empty table: everything transparent.
    load ("nothing here\n");
    EXPECT_EQ (registry()._get_clr ("a").getARGB(), 0u);
}

TEST_F (GlobalRegistryTest, AColourFileThatCannotBeOpenedLeavesTheTableWithOneLine)
{
    keep_one();

    // Exists but cannot be opened: a file without read permission, or for a root user
    // (whom no permission bit stops) a write-only kernel setting.
    auto unreadable = temp.file ("unreadable.txt");
    ASSERT_TRUE (unreadable.replaceWithText ("keep = 0xFF00FF00\n"));
    ASSERT_EQ (::chmod (unreadable.getFullPathName().toRawUTF8(), 0), 0);
    if (::geteuid() == 0)
        unreadable = juce::File ("/proc/sys/vm/drop_caches");

    const int probe = ::open (unreadable.getFullPathName().toRawUTF8(), O_RDONLY);
    if (probe >= 0 || ! unreadable.existsAsFile())
    {
        if (probe >= 0)
            ::close (probe);
        GTEST_SKIP() << "no file here that exists and cannot be opened";
    }

    separate_log_lines();
    const test::LogCapture log;
    registry()._read_from_file (unreadable);
    expect_kept();
    ASSERT_EQ (log.static_errors().size(), 1);
    EXPECT_TRUE (log.static_errors()[0].contains ("cannot be opened"));
}

TEST_F (GlobalRegistryTest, TheUpdaterReloadsWhenTheFileTimeChanges)
{
    const auto file = temp.file ("watched.txt");
    ASSERT_TRUE (file.replaceWithText ("w = 0xFF000001\n"));

    const char text[] = "embedded = 0xFF0000EE\n";
    ColourRegistryUpdater updater (text, sizeof (text) - 1);
    EXPECT_EQ (registry()._get_clr ("embedded").getARGB(), 0xFF0000EEu);
    EXPECT_EQ (registry()._get_clr ("shade9").getARGB(), 0xFFFFFFFFu); // read over what was there
    EXPECT_FALSE (updater.isTimerRunning());

    int callbacks = 0;
    updater._callback = [&] { ++callbacks; };

    // Without a file the stored time (0) matches: nothing.
    updater.timerCallback();
    EXPECT_EQ (callbacks, 0);

    // The first tick with a file reads it at once.
    updater._file = file;
    updater.timerCallback();
    EXPECT_EQ (callbacks, 1);
    EXPECT_EQ (registry()._get_clr ("w").getARGB(), 0xFF000001u);
    EXPECT_EQ (registry()._get_clr ("embedded").getARGB(), red);
    EXPECT_EQ (updater._last_modification, ColourRegistryUpdater::modification_time (file));
    EXPECT_EQ (updater._last_modification / 1000, file.getLastModificationTime().toMilliseconds() / 1000);

    updater.timerCallback();
    EXPECT_EQ (callbacks, 1);

    // A new time stamp, however close to the last, reloads.
    const auto path = file.getFullPathName().toStdString();
    const auto stamp = std::filesystem::last_write_time (path);
    ASSERT_TRUE (file.replaceWithText ("w = 0xFF000002\n"));
    std::filesystem::last_write_time (path, stamp + std::chrono::milliseconds (1));
    updater.timerCallback();
    EXPECT_EQ (callbacks, 2);
    EXPECT_EQ (registry()._get_clr ("w").getARGB(), 0xFF000002u);

    // A deleted file: one callback with the table unchanged, then quiet until it comes back.
    ASSERT_TRUE (file.deleteFile());
    updater.timerCallback();
    updater.timerCallback();
    EXPECT_EQ (callbacks, 3);
    EXPECT_EQ (updater._last_modification, 0);
    EXPECT_EQ (registry()._get_clr ("w").getARGB(), 0xFF000002u);

    ASSERT_TRUE (file.replaceWithText ("w = 0xFF000003\n"));
    updater.timerCallback();
    EXPECT_EQ (callbacks, 4);
    EXPECT_EQ (registry()._get_clr ("w").getARGB(), 0xFF000003u);
}

TEST_F (GlobalRegistryTest, ColoursReadOnAnotherThreadDuringReloadsAreWhole)
{
    // Two tables with the same names; a reader must only ever see one table or the other.
    const juce::String first = "c = 0xFF111111\nhcm_c = 0xFF222222\nd = c\n";
    const juce::String second = "c = 0xFF333333\nhcm_c = 0xFF444444\nd = c\nextra = 0xFF555555\n";
    const auto first_file = temp.file ("first.txt");
    ASSERT_TRUE (first_file.replaceWithText (first));
    load (first);

    const std::set<juce::uint32> allowed_plain { 0xFF111111, 0xFF333333 };
    const std::set<juce::uint32> allowed_contrast { 0xFF222222, 0xFF444444 };

    std::atomic<bool> stop { false };
    std::atomic<int> bad { 0 };
    std::atomic<long> reads { 0 };

    std::thread reader ([&] {
        // The render thread owns its named colours.
        NamedColour renamed ("c");
        while (! stop.load())
        {
            const auto fresh = NamedColour ("d").get_clr().getARGB();
            renamed._name = (renamed._name == "c") ? "d" : "c";
            const auto switched = renamed.get_clr().getARGB();
            const auto variant = registry()._get_high_contrast_mode_clr ("c").getARGB();

            // The mode may switch between reads: a named colour may give either table's colour
            // of either mode, but never the red of an unknown name or the black of an empty table.
            for (const auto argb : { fresh, switched })
                if (allowed_plain.count (argb) == 0 && allowed_contrast.count (argb) == 0)
                    ++bad;
            if (allowed_contrast.count (variant) == 0)
                ++bad;
            ++reads;
        }
    });

    for (int i = 0; i < 1000; ++i)
    {
        if (i % 2 == 0)
        {
            read_text (registry(), second);
        }
        else
        {
            registry()._read_from_file (first_file);
        }
        // The switch of the mode is part of what a render thread sees change.
        if (i == 500)
            registry().set_high_contrast_mode (true);
    }

    while (reads.load() < 1000)
        std::this_thread::yield();
    stop = true;
    reader.join();

    EXPECT_EQ (bad.load(), 0);
    EXPECT_GE (reads.load(), 1000);
}

} // namespace named_colour_test
} // namespace tlvn
