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
          "USER:Keys:WARM PAD.gravok" },
        { test::factory_root().getChildFile ("Warm pad.gravok"),
          "FACTORY",
          "FACTORY",
          {},
          "WARM PAD",
          "FACTORY:WARM PAD.gravok" },
        { packs_root().getChildFile ("Deep/Warm pad.gravok"),
          "PACKS",
          "Deep",
          {},
          "WARM PAD",
          "PACKS:Deep:WARM PAD.gravok" },
        // Directly in the packs folder the pack part repeats the root's name.
        { packs_root().getChildFile ("Loose.gravok"), "PACKS", "PACKS", {}, "LOOSE", "PACKS:PACKS:LOOSE.gravok" },
        { packs_root().getChildFile ("Deep/Outer/Inner/x.gravok"),
          "PACKS",
          "Deep",
          { "Outer", "Inner" },
          "X",
          "PACKS:Deep:Outer:Inner:X.gravok" },
        // Only removed characters and blanks: the fallback name.
        { user_root().getChildFile ("::?? **.gravok"), "USER", "USER", {}, "PRESET", "USER:PRESET.gravok" },
        // Cut to 40 characters before trimming and upper-casing.
        { user_root().getChildFile (juce::String::repeatedString ("ab", 19) + "c defgh.gravok"),
          "USER",
          "USER",
          {},
          juce::String::repeatedString ("AB", 19) + "C",
          "USER:" + juce::String::repeatedString ("AB", 19) + "C.gravok" },
        // The extension keeps its case on disk.
        { user_root().getChildFile ("Odd.GRAVOK"), "USER", "USER", {}, "ODD", "USER:ODD.GRAVOK" },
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

    // Names that differ only in removed characters collide.
    EXPECT_EQ (PresetLocation::as_universal_path (user_root().getChildFile ("Bass#1.gravok")),
               PresetLocation::as_universal_path (user_root().getChildFile ("Bass1.gravok")));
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
    EXPECT_EQ (info.universal_path(), "USER:Keys:WARM PAD.gravok");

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
