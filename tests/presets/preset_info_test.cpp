#include "presets/preset_fixtures.h"
#include "presets/preset_info.h"

#include <gtest/gtest.h>

namespace tlvn
{
namespace preset_info_test
{

using PresetLocationTest = test::FreshProductFolders;
using test::packs_root;
using test::user_root;

TEST_F (PresetLocationTest, SplitsPathsAndBuildsUniversalPaths)
{
    const auto outside =
        juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("Elsewhere/Lone.gravok");

    const struct
    {
        juce::File file;
        const char* root;
        const char* pack;
        juce::StringArray subfolders;
        juce::String name;
        juce::String universal; // empty: the full path
    } cases[] {
        { user_root().getChildFile ("Keys/Warm pad.gravok"),
          "USER",
          "USER",
          { "Keys" },
          "WARM PAD",
          "USER:Keys:Warm pad.gravok" },
        { test::factory_root().getChildFile ("Warm pad.gravok"),
          "FACTORY",
          "FACTORY",
          {},
          "WARM PAD",
          "FACTORY:Warm pad.gravok" },
        { packs_root().getChildFile ("Deep/Warm pad.gravok"),
          "PACKS",
          "Deep",
          {},
          "WARM PAD",
          "PACKS:Deep:Warm pad.gravok" },
        // Directly in the packs folder the pack is the root's name; the path names no pack folder.
        { packs_root().getChildFile ("Loose.gravok"), "PACKS", "PACKS", {}, "LOOSE", "PACKS:Loose.gravok" },
        { packs_root().getChildFile ("Deep/Outer/Inner/x.gravok"),
          "PACKS",
          "Deep",
          { "Outer", "Inner" },
          "X",
          "PACKS:Deep:Outer:Inner:x.gravok" },
        // Only removed characters and blanks: the fallback name; the path keeps the name on disk.
        { user_root().getChildFile ("::?? **.gravok"), "USER", "USER", {}, "PRESET", "USER:%3A%3A?? **.gravok" },
        // The name is cut to 40 characters before trimming and upper-casing; the path is not.
        { user_root().getChildFile (juce::String::repeatedString ("ab", 19) + "c defgh.gravok"),
          "USER",
          "USER",
          {},
          juce::String::repeatedString ("AB", 19) + "C",
          "USER:" + juce::String::repeatedString ("ab", 19) + "c defgh.gravok" },
        // The extension keeps its case on disk.
        { user_root().getChildFile ("Odd.GRAVOK"), "USER", "USER", {}, "ODD", "USER:Odd.GRAVOK" },
        { outside, "", "", {}, "LONE", {} },
    };

    for (const auto& c : cases)
    {
        const auto what = c.file.getFullPathName();
        const auto location = PresetLocation::split_path (c.file);
        EXPECT_EQ (location.root, c.root) << what;
        EXPECT_EQ (location.pack, c.pack) << what;
        EXPECT_EQ (location.subfolders, c.subfolders) << what;
        EXPECT_EQ (location.name, c.name) << what;
        EXPECT_EQ (PresetLocation::as_universal_path (c.file), c.universal.isEmpty() ? what : c.universal) << what;
    }
}

// Favourites and sets must never leak from one preset to another: no two files share a path.
TEST_F (PresetLocationTest, DifferentFilesNeverShareAUniversalPath)
{
    const auto long_name = juce::String::repeatedString ("n", 40);
    const juce::StringArray paths[] {
        { "pad.gravok", "PAD.gravok", "Pad?.gravok", "Pad.gravok" },
        { long_name + "A.gravok", long_name + "B.gravok" },
        { "x:y/z.gravok", "x/y/z.gravok", "x%3Ay/z.gravok", "x%y/z.gravok" },
        { "Bass#1.gravok", "Bass1.gravok", "Bass\n1.gravok", "Bass\r1.gravok" },
    };

    for (const auto& group : paths)
    {
        juce::StringArray seen;
        for (const auto& relative : group)
        {
            const auto file = user_root().getChildFile (relative);
            const auto path = PresetLocation::as_universal_path (file);
            EXPECT_FALSE (seen.contains (path)) << path;
            EXPECT_FALSE (path.containsAnyOf ("\r\n")) << path;
            seen.add (path);

            // The path names the file back once it exists, and only then.
            EXPECT_EQ (PresetLocation::file_of_universal_path (path), juce::File()) << path;
            test::write_preset (file);
            EXPECT_EQ (PresetLocation::file_of_universal_path (path), file) << path;
        }
    }

    // Texts that are no path of the current form name nothing.
    for (const auto* text :
         { "", "USER", "USER:", "USER:%3a", "USER:%41.gravok", "USER:..:x.gravok", "NOROOT:x.gravok" })
        EXPECT_EQ (PresetLocation::file_of_universal_path (text), juce::File()) << text;
}

TEST_F (PresetLocationTest, RecordsShareOneImmutableRecord)
{
    const auto file =
        test::write_preset (user_root().getChildFile ("Keys/Warm pad.gravok"), "ada", { "Dark", "pad" }, "Notes");
    const auto info = PresetInfo::make (file, "ada", "Notes", { "Dark", "pad" });

    // Upper case where the browser compares, as stored where the user wrote it.
    EXPECT_EQ (info.name(), "WARM PAD");
    EXPECT_EQ (info.author(), "ADA");
    EXPECT_EQ (info.pack(), "USER");
    EXPECT_EQ (info.subfolder(), "KEYS");
    EXPECT_EQ (info.notes(), "Notes");
    EXPECT_EQ (info.tags(), juce::StringArray ({ "Dark", "pad" }));
    EXPECT_EQ (info.universal_path(), "USER:Keys:Warm pad.gravok");

    const auto copy = info;
    EXPECT_TRUE (copy.same_record (info));
    EXPECT_TRUE (copy.is_valid());

    const PresetInfo none;
    EXPECT_FALSE (none.is_valid());
    EXPECT_FALSE (none.has_record());
    EXPECT_TRUE (none.name().isEmpty() && none.file() == juce::File());
    EXPECT_FALSE (PresetInfo::empty_record().is_valid());
    EXPECT_TRUE (PresetInfo::empty_record().has_record());

    // A file under no root is still a valid preset.
    const auto loose = PresetInfo::make (juce::File ("/tmp/x/Lone.gravok"), "", "", {});
    EXPECT_TRUE (loose.is_valid());
    EXPECT_EQ (loose.pack(), "");
    EXPECT_EQ (loose.subfolder(), "<NO SUBDIRS>");
    EXPECT_EQ (loose.universal_path(), "/tmp/x/Lone.gravok");
}

} // namespace
} // namespace tlvn
