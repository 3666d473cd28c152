// LFO preset files without an editor: what is written, what a read accepts, refuses or cuts,
// how the folder is listed and which name a save offers.

#include "presets/lfo_presets.h"

#include "modulation/mseg.h"
#include "state/vt_helpers.h"
#include "support/test_environment.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace tlvn
{
namespace lfo_presets_test
{

/** The five-point sine as the shape menu stores it. */
juce::var sine_shape()
{
    // The first entry of the built-in list is already in the stored form, so it can go straight
    // into a preset or a tree as its MSEG value.
    return LFOPresets::built_in_shapes()[0].mseg;
}

/** A shape of `count` points in the stored form, kept small: integer numbers only. */
juce::var long_shape (int count)
{
    // The form is flat: a tag, the point count, then one nested array per point. A count of 3
    // therefore gives five elements.
    juce::Array<juce::var> form { MSEGData::shape_tag, count };
    form.ensureStorageAllocated (count + 2);
    // The points alternate: i = 0 gives 0, 1, 0 and i = 1 gives 1, 0, 0. The over-long shape test
    // compares point 1 with exactly these numbers.
    for (int i = 0; i < count; ++i)
        form.add (juce::Array<juce::var> { MSEGData::point_tag, i % 2, 1 - i % 2, 0 });
    return form;
}

// Returns void because ASSERT_TRUE leaves the function with a plain return. A failed open ends
// only this helper; the calling test runs on.
void write_tree (const juce::File& file, const juce::ValueTree& tree)
{
    juce::FileOutputStream out (file);
    ASSERT_TRUE (out.openedOk());
    // FileOutputStream opens an existing file at its end, so without the rewind and the truncate a
    // second write would append to the old tree.
    out.setPosition (0);
    out.truncate();
    tree.writeToStream (out);
}

// Runs a tree through its binary form and the reader without touching the disk, so a case can hold
// values that LFOPresets::write would not produce.
LFOPresets::ReadResult read_tree (const juce::ValueTree& tree)
{
    juce::MemoryOutputStream out;
    tree.writeToStream (out);
    return LFOPresets::read_from_memory (out.getData(), out.getDataSize(), "test");
}

TEST (LFOPresets, AWrittenPresetHoldsItsFiveValuesInOrderAndReadsBackUnchanged)
{
    test::TempFolder temp;
    LFOPreset preset;
    preset.mseg = sine_shape();
    // Each value differs from what a missing one reads as: the switches are not -1, and -1 is a
    // value of its own for a grid, where unchanged is -2. A value lost on the way would show.
    preset.retrig = 1.0;
    preset.bipolar = 0.0;
    preset.snap = -1;
    preset.vsnap = 24;

    juce::String message;
    ASSERT_TRUE (LFOPresets::write (temp.get(), "WOBBLE", preset, message)) << message;

    bool ok = false;
    // Read with the general tree helper first, not with LFOPresets::read, so that the stored
    // layout is checked apart from the reader's own defaults and conversions.
    const auto root = VTHelpers::read_from_file (temp.file ("WOBBLE"), "LFO", ok, message);
    ASSERT_TRUE (ok) << message;
    EXPECT_EQ (root.getNumChildren(), 0);
    ASSERT_EQ (root.getNumProperties(), 5);
    const juce::StringArray order { "MSEG", "RETRIG", "BIPOLAR", "SNAP", "VSNAP" };
    for (int i = 0; i < order.size(); ++i)
        EXPECT_EQ (root.getPropertyName (i).toString(), order[i]);
    // The types are checked on their own because a var holding the integer 1 compares equal to one
    // holding 1.0.
    EXPECT_TRUE (root["RETRIG"].isDouble());
    EXPECT_TRUE (root["BIPOLAR"].isDouble());
    EXPECT_TRUE (root["SNAP"].isInt());
    EXPECT_TRUE (root["VSNAP"].isInt());

    const auto back = LFOPresets::read (temp.file ("WOBBLE"));
    ASSERT_TRUE (back.ok) << back.message;
    EXPECT_TRUE (back.message.isEmpty());
    // Compared as parsed points, so what counts is the curve and not how its numbers are stored.
    EXPECT_EQ (MSEGData (back.preset.mseg).points, MSEGData (preset.mseg).points);
    EXPECT_EQ (back.preset.retrig, 1.0);
    EXPECT_EQ (back.preset.bipolar, 0.0);
    EXPECT_EQ (back.preset.snap, -1);
    EXPECT_EQ (back.preset.vsnap, 24);
}

TEST (LFOPresets, MissingValuesLeaveTheLfoAlone)
{
    // Switches read -1 (unchanged), grids -2 (unchanged), a missing shape the default one.
    const juce::ValueTree bare ("LFO");
    const auto result = read_tree (bare);
    ASSERT_TRUE (result.ok) << result.message;
    EXPECT_EQ (result.preset.retrig, -1.0);
    EXPECT_EQ (result.preset.bipolar, -1.0);
    EXPECT_EQ (result.preset.snap, LFOPreset::grid_unchanged);
    EXPECT_EQ (result.preset.vsnap, LFOPreset::grid_unchanged);
    EXPECT_EQ (MSEGData (result.preset.mseg).points, MSEGData().points);

    // Grids are stored as read, however large: the editor bounds what it draws.
    const auto big = read_tree (juce::ValueTree ("LFO", { { "SNAP", 1000000 }, { "VSNAP", 0 }, { "RETRIG", 7.5 } }));
    ASSERT_TRUE (big.ok) << big.message;
    // Neither the grids nor the switches are clamped: 1000000 fits an int and passes, and so does
    // a RETRIG of 7.5.
    EXPECT_EQ (big.preset.snap, 1000000);
    EXPECT_EQ (big.preset.vsnap, 0);
    EXPECT_EQ (big.preset.retrig, 7.5);
}

TEST (LFOPresets, ReadsRefuseWhatNoSaveWrites)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    struct Case
    {
        const char* what;
        juce::ValueTree tree;
        const char* message_start;
    };
    // Each LFO tree holds just one bad property, so the message can only be about that one.
    // 1.0e300 is finite and 2 to the power 40 is a whole number, yet neither fits an int; the text
    // "8" is refused although it spells a number. The OSC tree carries a valid shape, which leaves
    // its root type as the only reason.
    const Case cases[] = {
        { "wrong root", juce::ValueTree ("OSC", { { "MSEG", sine_shape() } }), "Wrong file format" },
        { "NaN SNAP", juce::ValueTree ("LFO", { { "SNAP", nan } }), "Invalid SNAP" },
        { "huge SNAP", juce::ValueTree ("LFO", { { "SNAP", 1.0e300 } }), "Invalid SNAP" },
        { "SNAP past int", juce::ValueTree ("LFO", { { "SNAP", juce::int64 (1) << 40 } }), "Invalid SNAP" },
        { "SNAP as text", juce::ValueTree ("LFO", { { "SNAP", "8" } }), "Invalid SNAP" },
        { "VSNAP infinite", juce::ValueTree ("LFO", { { "VSNAP", -inf } }), "Invalid VSNAP" },
        { "RETRIG NaN", juce::ValueTree ("LFO", { { "RETRIG", nan } }), "Invalid RETRIG" },
        { "BIPOLAR array", juce::ValueTree ("LFO", { { "BIPOLAR", juce::Array<juce::var> { 1 } } }), "Invalid BIPOLAR" },
        { "MSEG as text", juce::ValueTree ("LFO", { { "MSEG", "ramp" } }), "Invalid MSEG" },
    };
    for (const auto& c : cases)
    {
        const auto result = read_tree (c.tree);
        EXPECT_FALSE (result.ok) << c.what;
        EXPECT_TRUE (result.message.startsWith (c.message_start)) << c.what << ": " << result.message;
    }
}

TEST (LFOPresets, FilesThatAreNoPresetLoadNothing)
{
    test::TempFolder temp;

    ASSERT_TRUE (temp.file ("CORRUPT").replaceWithText ("LFO\0 not a tree at all"));
    juce::MemoryBlock huge;
    // The true fills the block with zeros. At 50 MiB it has to lie above the reader's size limit,
    // since the last check of this test expects the size message.
    huge.setSize (size_t (50) * 1024 * 1024, true);
    ASSERT_TRUE (temp.file ("HUGE").replaceWithData (huge.getData(), huge.getSize()));
    juce::MemoryOutputStream valid;
    juce::ValueTree ("LFO", { { "SNAP", 4 } }).writeToStream (valid);
    // Two bytes short: the file begins as a valid LFO tree but ends before its data does.
    ASSERT_TRUE (temp.file ("CUT").replaceWithData (valid.getData(), valid.getDataSize() - 2));

    // MISSING is never created, so it covers the path that does not exist.
    for (const auto* name : { "CORRUPT", "HUGE", "CUT", "MISSING" })
    {
        const auto result = LFOPresets::read (temp.file (name));
        EXPECT_FALSE (result.ok) << name;
        EXPECT_TRUE (result.message.contains (temp.file (name).getFullPathName())) << name << ": " << result.message;
    }
    // A block of zeros is no valid tree either, so only the message shows that the size was the
    // reason.
    EXPECT_TRUE (LFOPresets::read (temp.file ("HUGE")).message.startsWith ("File too large"));
}

TEST (LFOPresets, AnOverLongShapeKeepsItsFirstPointsAndSaysSo)
{
    test::TempFolder temp;
    write_tree (temp.file ("LONG"), juce::ValueTree ("LFO", { { "MSEG", long_shape (100000) }, { "SNAP", 16 } }));
    // Guards the set-up: a file over the limit would be refused for its size and the cut never
    // reached.
    ASSERT_LT (temp.file ("LONG").getSize(), LFOPresets::max_file_bytes);

    const auto result = LFOPresets::read (temp.file ("LONG"));
    ASSERT_TRUE (result.ok) << result.message;
    // A cut shape is still a success, so ok is true while the message is not empty; it names both
    // the stored count and the count kept.
    EXPECT_TRUE (result.message.contains ("100000")) << result.message;
    EXPECT_TRUE (result.message.contains ("4096")) << result.message;
    const MSEGData shape (result.preset.mseg);
    ASSERT_EQ (shape.points.size(), MSEGData::max_points);
    EXPECT_EQ (shape.points[1], (MSEGPoint { 1.0f, 0.0f, 0.0f }));
    EXPECT_EQ (result.preset.snap, 16);

    // At the limit nothing is cut and nothing said.
    const auto full = read_tree (juce::ValueTree ("LFO", { { "MSEG", long_shape (MSEGData::max_points) } }));
    ASSERT_TRUE (full.ok);
    EXPECT_TRUE (full.message.isEmpty());
}

TEST (LFOPresets, SavesGoOnlyDirectlyIntoTheFolder)
{
    test::TempFolder temp;
    LFOPreset preset;
    preset.snap = 8;

    struct Case
    {
        juce::String name;
        bool plain;
    };
    const Case cases[] = { { "BASS", true },     { "SLOW (2)", true }, { " A ", true }, { "", false },
                           { ".", false },       { "..", false },      { "A/B", false }, { "../ESCAPE", false },
                           { "A\\B", false },    { "TAB\tNAME", false } };
    for (const auto& c : cases)
    {
        // The name check and the write must agree on each case, and the message is empty exactly
        // when the save succeeded.
        EXPECT_EQ (LFOPresets::is_plain_child_name (c.name), c.plain) << c.name;
        juce::String message;
        EXPECT_EQ (LFOPresets::write (temp.get(), c.name, preset, message), c.plain) << c.name;
        EXPECT_EQ (message.isEmpty(), c.plain) << c.name;
    }
    EXPECT_FALSE (temp.get().getParentDirectory().getChildFile ("ESCAPE").exists());
    // The three plain names, " A " with its blanks among them; the refused ones left nothing
    // behind.
    EXPECT_EQ (LFOPresets::list (temp.get()).size(), 3);

    // A folder in the preset's place is kept and the save says it failed.
    ASSERT_TRUE (temp.file ("TAKEN/keep").create().wasOk());
    juce::String message;
    EXPECT_FALSE (LFOPresets::write (temp.get(), "TAKEN", preset, message));
    EXPECT_TRUE (message.contains ("TAKEN")) << message;
    EXPECT_TRUE (temp.file ("TAKEN/keep").existsAsFile());

    // A missing folder is no place to save either.
    EXPECT_FALSE (LFOPresets::write (temp.file ("gone"), "BASS", preset, message));
    EXPECT_FALSE (temp.file ("gone").exists());
}

TEST (LFOPresets, TheFolderListsFilesOnlyUnderTheirUpperCaseName)
{
    test::TempFolder temp;
    EXPECT_TRUE (LFOPresets::list (temp.file ("none")).isEmpty());

    ASSERT_TRUE (temp.file ("bass.lfo").create().wasOk());
    ASSERT_TRUE (temp.file (".hidden").create().wasOk());
    // Creating the file also creates its parent folder, so this adds a subfolder and a file inside
    // it; neither may be listed.
    ASSERT_TRUE (temp.file ("sub/inner").create().wasOk());
    const auto files = LFOPresets::list (temp.get());
    ASSERT_EQ (files.size(), 1);
    EXPECT_EQ (LFOPresets::label (files[0]), "BASS");

    const auto folder = temp.file ("made/LFO");
    // Both levels of the path are missing here. The repeated call shows that an existing folder
    // counts as success, while a plain file in its place does not.
    EXPECT_TRUE (LFOPresets::ensure_folder (folder));
    EXPECT_TRUE (folder.isDirectory());
    EXPECT_TRUE (LFOPresets::ensure_folder (folder));
    EXPECT_FALSE (LFOPresets::ensure_folder (temp.file ("bass.lfo")));
}

TEST (LFOPresets, TheOfferedNameIsThePatchNameOrItsNextFreeNumber)
{
    test::TempFolder temp;
    struct Case
    {
        juce::String patch;
        juce::StringArray existing;
        juce::String offered;
    };
    // Numbering starts at (2) and goes on to the first free one. Dots and brackets are dropped, so
    // "v1.2 [x]" becomes "V12 X"; a patch name with nothing left falls back to "LFO".
    const Case cases[] = {
        { "Warm pad", {}, "WARM PAD" },
        { "Warm pad", { "WARM PAD" }, "WARM PAD(2)" },
        { "Warm pad", { "WARM PAD", "WARM PAD(2)" }, "WARM PAD(3)" },
        { "v1.2 [x]", {}, "V12 X" },
        { "../..", {}, "LFO" },
        { "", {}, "LFO" },
    };
    for (const auto& c : cases)
    {
        // The loop variable is a reference into the array, so the pointer difference is the case's
        // index. A folder for each case keeps the files of one from taking names in the next.
        const auto folder = temp.file ("case" + juce::String (&c - cases));
        ASSERT_TRUE (folder.createDirectory().wasOk());
        for (const auto& name : c.existing)
            ASSERT_TRUE (folder.getChildFile (name).create().wasOk());
        EXPECT_EQ (LFOPresets::suggest_name (folder, c.patch), c.offered) << c.patch;
    }
}

} // namespace lfo_presets_test
} // namespace tlvn
