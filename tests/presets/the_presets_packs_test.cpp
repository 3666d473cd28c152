/*
 * Runs the recognising, installing and creating of preset packs against real archives and folders
 * on disk. Installation tests write an archive into the downloads, some of them entry by entry
 * with RawZip to get paths, file modes and stated sizes of their choosing, then check the outcome,
 * the message, the log and the files left behind. A second pack, KEPT, is in place beforehand, and
 * many of the tests end by proving that it is untouched and that nothing was written elsewhere.
 * Creation tests build a folder of presets and pack it; the last one installs the pack it has just
 * made.
 */
#include "core/the_vst.h"
#include "core/user_folders.h"
#include "presets/pack_fixtures.h"
#include "presets/preset_fixtures.h"
#include "presets/the_presets.h"
#include "support/log_capture.h"

#include <gtest/gtest.h>

#include <unistd.h>

namespace tlvn
{
namespace the_presets_packs_test
{

using test::packs_root;
using test::RawZip;

// The fixture deletes this folder before and after each test, so the tests need a home folder
// whose Downloads may be lost.
juce::File downloads()
{
    return juce::File::getSpecialLocation (juce::File::userHomeDirectory).getChildFile ("Downloads");
}

// The parent of the product's own folder. What a test puts directly in here is not removed by
// FreshProductFolders.
juce::File data_home()
{
    return UserFolders::data_home();
}

/** Product folders that do not exist yet, a pack folder "KEPT" that another pack installed
    before, and the user's downloads. */
class PackInstallTest : public test::FreshProductFolders
{
protected:
    void SetUp() override
    {
        // Has to come first: it deletes the product folders, and the kept preset written below
        // lies inside them.
        test::FreshProductFolders::SetUp();
        downloads().deleteRecursively();
        downloads().createDirectory();
        kept = test::write_preset (packs_root().getChildFile ("KEPT/Kept.gravok"));
        kept_bytes = kept.loadFileAsString();
    }

    void TearDown() override { downloads().deleteRecursively(); }

    // Without limits given, PackLimits' own defaults apply; the test of oversized archives passes
    // smaller ones.
    PackInstall install (const juce::File& pack, const PackLimits& limits = {})
    {
        return ThePresets::install_pack (pack, packs_root(), limits);
    }

    /** Every file in the data folder lies in `folder`, is the kept preset or the log; the kept
        preset is unchanged, no unpacking folder is left. */
    void expect_nothing_outside (const juce::File& folder)
    {
        for (const auto& path : test::files_below (data_home()))
        {
            const auto file = data_home().getChildFile (path);
            // The log lies in the data folder as well and may grow during an install, so it is
            // exempt. With an empty `folder` any other file is a failure.
            if (file != kept && file != TheLog::get_log_file())
                EXPECT_TRUE (folder != juce::File() && file.isAChildOf (folder)) << path;
        }
        EXPECT_EQ (kept.loadFileAsString(), kept_bytes);
        // The walk above sees files only. This second look at the direct children also finds an
        // unpacking folder that was left behind empty, known by its leading dot.
        for (const auto& child : packs_root().findChildFiles (juce::File::findFilesAndDirectories, false))
            EXPECT_FALSE (child.getFileName().startsWith (".")) << child.getFileName();
    }

    juce::File kept;
    juce::String kept_bytes;
};

// ---- Recognising packs ------------------------------------------------------------------------

TEST_F (PackInstallTest, OnlyTheFirstAbsolutePathCountsAndItsSuffixExactly)
{
    const auto pack = test::write_pack (downloads().getChildFile ("Bright Keys.GravokPack"), { { "A.gravok", "a" } });
    const auto capitals = test::write_pack (downloads().getChildFile ("Loud.GRAVOKPACK"), { { "A.gravok", "a" } });
    // A folder with the right suffix, to show that the name alone does not make a pack.
    const auto folder = downloads().getChildFile ("Folder.GravokPack");
    folder.createDirectory();
    const auto preset = test::write_preset (downloads().getChildFile ("Pad.gravok"));

    struct Case
    {
        juce::StringArray paths;
        bool is_pack;
    };
    // The first path decides: a pack followed by a preset counts, the same two in reverse order do
    // not. The relative path is turned down although it names an existing pack below the home
    // folder.
    const Case cases[] = {
        { { pack.getFullPathName() }, true },
        { { pack.getFullPathName(), preset.getFullPathName() }, true },
        { { preset.getFullPathName(), pack.getFullPathName() }, false },
        { { capitals.getFullPathName() }, false },
        { { folder.getFullPathName() }, false },
        { { downloads().getChildFile ("Gone.GravokPack").getFullPathName() }, false },
        { { "Downloads/Bright Keys.GravokPack" }, false },
        { {}, false },
    };
    for (const auto& c : cases)
        EXPECT_EQ (ThePresets::is_pack (c.paths), c.is_pack) << c.paths.joinIntoString (" | ");
}

TEST_F (PackInstallTest, APackInstallsIntoItsUpperCaseNameDirectlyInsidePacks)
{
    struct Case
    {
        juce::String file_name;
        juce::String folder; // empty: no pack
    };
    // The folder name is what remains once the suffix is cut from the end, so "a.b.GravokPack"
    // gives "A.B". Nothing, blanks only or a leading dot give no folder.
    const Case cases[] = {
        { "Bright Keys.GravokPack", "BRIGHT KEYS" },
        { "a.b.GravokPack", "A.B" },
        { "...GravokPack", "" },  // ".." would be the factory folder
        { " .GravokPack", "" },
        { ".GravokPack", "" },
        { ".hidden.GravokPack", "" },
        { "x.gravokpack", "" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.file_name);
        // None of these files is created: the answer comes from the name alone.
        const auto folder = ThePresets::pack_folder_for (downloads().getChildFile (c.file_name), packs_root());
        EXPECT_EQ (folder, c.folder.isEmpty() ? juce::File() : packs_root().getChildFile (c.folder));
    }
}

// ---- Installing -------------------------------------------------------------------------------

TEST_F (PackInstallTest, AnInstallUnpacksEverythingButTheMacFolder)
{
    // The third entry is the resource fork data that macOS adds to its archives; it must neither
    // be unpacked nor count as an entry left out.
    const auto pack = test::write_pack (downloads().getChildFile ("Bright Keys.GravokPack"),
                                        { { "Lead.gravok", "lead" },
                                          { "Pads/Soft.gravok", "soft" },
                                          { "__MACOSX/Pads/._Soft.gravok", "resource fork" } });
    const auto folder = packs_root().getChildFile ("BRIGHT KEYS");
    // An older install left one behind.
    folder.getChildFile ("__MACOSX/old").create();

    const auto result = install (pack);

    EXPECT_EQ (result.outcome, PackInstall::Outcome::installed);
    EXPECT_EQ (result.message, "Installed pack - access via main patch menu.");
    EXPECT_EQ (result.folder, folder);
    // Two of the three entries. The outcome is still "installed" and not "partly", so dropping the
    // Mac folder is not reported as a loss.
    EXPECT_EQ (result.files_installed, 2);
    EXPECT_EQ (test::files_below (folder), juce::StringArray ({ "Lead.gravok", "Pads/Soft.gravok" }));
    EXPECT_EQ (folder.getChildFile ("Pads/Soft.gravok").loadFileAsString(), "soft");
    expect_nothing_outside (folder);
}

TEST_F (PackInstallTest, AReinstallReplacesTheUnpackedFilesAndKeepsFilesAddedSince)
{
    const auto pack = test::write_pack (downloads().getChildFile ("Bright Keys.GravokPack"),
                                        { { "Lead.gravok", "lead" }, { "Pads/Soft.gravok", "soft" } });
    ASSERT_EQ (install (pack).outcome, PackInstall::Outcome::installed);

    const auto folder = packs_root().getChildFile ("BRIGHT KEYS");
    folder.getChildFile ("Lead.gravok").replaceWithText ("edited");
    // This file is not in the archive. A reinstall that swapped the whole folder would delete it,
    // so the unpacked files have to be merged into what is there.
    folder.getChildFile ("Pads/Mine.gravok").replaceWithText ("mine");

    ASSERT_EQ (install (pack).outcome, PackInstall::Outcome::installed);

    EXPECT_EQ (folder.getChildFile ("Lead.gravok").loadFileAsString(), "lead");
    EXPECT_EQ (folder.getChildFile ("Pads/Mine.gravok").loadFileAsString(), "mine");
    EXPECT_EQ (test::files_below (folder), juce::StringArray ({ "Lead.gravok", "Pads/Mine.gravok", "Pads/Soft.gravok" }));
}

TEST_F (PackInstallTest, AFileThatIsNoPackIsRefusedUnread)
{
    // A readable archive, so the copies below can only be refused for their names.
    const auto real = test::write_pack (downloads().getChildFile ("Real.GravokPack"), { { "A.gravok", "a" } });
    const juce::File cases[] = {
        test::write_pack (downloads().getChildFile ("Real.GRAVOKPACK"), { { "A.gravok", "a" } }),
        real.copyFileTo (downloads().getChildFile ("...GravokPack")) ? downloads().getChildFile ("...GravokPack") : juce::File(),
        real.copyFileTo (downloads().getChildFile (" .GravokPack")) ? downloads().getChildFile (" .GravokPack") : juce::File(),
        downloads().getChildFile ("Missing.GravokPack"),
        juce::File(),
    };
    const auto factory = test::factory_root();
    for (const auto& file : cases)
    {
        SCOPED_TRACE (file.getFullPathName());
        const auto result = install (file);
        EXPECT_EQ (result.outcome, PackInstall::Outcome::refused);
        // For the empty juce::File the name is empty too, which gives "The file '' is not a pack
        // file."
        EXPECT_EQ (result.message, "The file '" + file.getFileName() + "' is not a pack file.");
        EXPECT_TRUE (result.is_error());
        expect_nothing_outside ({});
        EXPECT_FALSE (factory.getChildFile ("A.gravok").exists());
    }
}

/** A file written into the downloads by the test. */
juce::File pack_of (const juce::String& name, const juce::MemoryBlock& bytes)
{
    const auto file = downloads().getChildFile (name + ".GravokPack");
    // The framework removes a file it is to fill with nothing.
    file.deleteFile();
    // Guarantees that the file exists even when there are no bytes to append. The "empty" case
    // thereby fails as an unreadable archive and is not refused as a missing file.
    file.create();
    file.appendData (bytes.getData(), bytes.getSize());
    return file;
}

TEST_F (PackInstallTest, ADamagedOrOversizedArchiveInstallsNothing)
{
    // Holds a Kept.gravok with other content, so unpacking it straight into the KEPT folder would
    // show in the kept preset.
    const auto good = RawZip().add ("Kept.gravok", "new").add ("Sub/B.gravok", "b").bytes();
    auto truncated = good;
    // A ZIP archive has its directory of entries at the end, so half of the bytes can no longer be
    // opened.
    truncated.setSize (good.getSize() / 2);

    // Stated as 4 bytes, gives 100000.
    RawZip::Entry bomb { "Kept.gravok", juce::MemoryBlock (100000, true), true, 0100644, 4u };
    // The opposite case: 200000 bytes stated, but the stream ends after 100000.
    RawZip::Entry cut_stream { "Kept.gravok", juce::MemoryBlock (100000, true), true, 0100644, 200000u };

    // Small enough to be passed with little data, and each limit gets its own case: three entries
    // against 2, one entry of 1001 bytes against 1000, and 1000 + 600 = 1600 bytes against 1500,
    // where each entry alone is within its limit.
    PackLimits small;
    small.max_entries = 2;
    small.max_entry_bytes = 1000;
    small.max_total_bytes = 1500;

    // The size becomes part of the name, so the expected text can name the entry as E1001.gravok.
    auto entry_of = [] (int bytes) {
        return RawZip::Entry { "E" + juce::String (bytes) + ".gravok", juce::MemoryBlock ((size_t) bytes, true), true };
    };

    struct Case
    {
        const char* what;
        juce::MemoryBlock bytes;
        PackLimits limits;
        // The end of both texts below: the message to the user gives the pack's file name in
        // quotes, the log its full path.
        juce::String reason;
    };
    const Case cases[] = {
        { "not an archive", juce::MemoryBlock ("just some text", 14), {}, "the file is not a readable ZIP archive." },
        { "empty", juce::MemoryBlock(), {}, "the file is not a readable ZIP archive." },
        { "truncated", truncated, {}, "the file is not a readable ZIP archive." },
        { "no entries", RawZip().bytes(), {}, "it holds no files." },
        { "size lies", RawZip().add (bomb).bytes(), {}, "entry Kept.gravok is damaged." },
        { "stream cut short", RawZip().add (cut_stream).bytes(), {}, "entry Kept.gravok is damaged." },
        { "too many entries", RawZip().add ("A", "").add ("B", "").add ("C", "").bytes(), small,
          "it holds more than 2 entries." },
        { "entry too large", RawZip().add (entry_of (1001)).bytes(), small, "entry E1001.gravok unpacks to more than 1000 bytes." },
        { "too much together", RawZip().add (entry_of (1000)).add (entry_of (600)).bytes(), small,
          "it unpacks to more than 1500 bytes." },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // The name leads to the KEPT folder, so each failure is tried against presets that are
        // already installed.
        const auto pack = pack_of ("Kept", c.bytes);
        test::LogCapture log;

        const auto result = install (pack, c.limits);

        EXPECT_EQ (result.outcome, PackInstall::Outcome::failed);
        EXPECT_EQ (result.message, "Can't install pack \"Kept.GravokPack\": " + c.reason);
        // Compares the whole list, so a failure has to be logged exactly once.
        EXPECT_EQ (log.static_errors(), juce::StringArray ("Can't install pack " + pack.getFullPathName() + ": " + c.reason));
        EXPECT_EQ (test::files_below (packs_root()), juce::StringArray ("KEPT/Kept.gravok"));
        expect_nothing_outside ({});
    }
}

TEST_F (PackInstallTest, UnsafeEntriesAreLeftOutAndLoggedAndTheRestInstalls)
{
    const auto outside = data_home().getChildFile ("outside");
    // The folder exists, so a write through the absolute path would succeed and be noticed rather
    // than fail for want of a folder.
    outside.createDirectory();

    struct Case
    {
        const char* what;
        RawZip::Entry entry;
        juce::String why;
    };
    // Back slashes are turned into slashes before the path is judged, so the text names
    // "../KEPT/Kept.gravok", which would be the kept preset. In the link rows the octal mode
    // 0120777 marks a symbolic link and the content is its target; 19 is the length of that path.
    const Case cases[] = {
        { "climbs out", { "../evil.gravok", juce::MemoryBlock ("x", 1) }, "../evil.gravok leads outside the pack folder" },
        { "climbs far", { "Sub/../../../outside/evil.gravok", juce::MemoryBlock ("x", 1) },
          "Sub/../../../outside/evil.gravok leads outside the pack folder" },
        { "back slashes", { "..\\KEPT\\Kept.gravok", juce::MemoryBlock ("x", 1) }, "../KEPT/Kept.gravok leads outside the pack folder" },
        { "absolute", { outside.getChildFile ("evil.gravok").getFullPathName(), juce::MemoryBlock ("x", 1) },
          outside.getChildFile ("evil.gravok").getFullPathName() + " is an absolute path" },
        { "home", { "~/evil.gravok", juce::MemoryBlock ("x", 1) }, "~/evil.gravok is an absolute path" },
        { "link", { "Link.gravok", juce::MemoryBlock ("../KEPT/Kept.gravok", 19), false, 0120777 }, "Link.gravok is a symbolic link" },
        { "link to a folder", { "Sub", juce::MemoryBlock ("/", 1), false, 0120777 }, "Sub is a symbolic link" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // Clears what the previous case installed, so the list of files below belongs to this case
        // alone.
        packs_root().getChildFile ("NEW").deleteRecursively();
        // The good entry comes second, which shows that unpacking goes on after an entry is left
        // out. For the link named "Sub" it also needs a real folder of that name.
        const auto pack = RawZip().add (c.entry).add ("Sub/Good.gravok", "good").write (downloads().getChildFile ("New.GravokPack"));
        test::LogCapture log;

        const auto result = install (pack);

        const auto folder = packs_root().getChildFile ("NEW");
        // A pack that loses an entry is neither "installed" nor "failed"; the message and
        // `skipped` both carry the reason.
        EXPECT_EQ (result.outcome, PackInstall::Outcome::partly);
        EXPECT_EQ (result.message, "Installed pack without 1 unsafe entry: " + c.why + ".");
        EXPECT_EQ (result.skipped, juce::StringArray (c.why));
        EXPECT_TRUE (log.static_errors().contains ("Pack entry left out: " + c.why)) << log.static_errors().joinIntoString ("\n");
        EXPECT_EQ (test::files_below (folder), juce::StringArray ("Sub/Good.gravok"));
        expect_nothing_outside (folder);
    }

    // Nothing but an unsafe entry: nothing installs.
    const auto only_bad = RawZip().add ("../evil.gravok", "x").write (downloads().getChildFile ("Bad.GravokPack"));
    const auto result = install (only_bad);
    EXPECT_EQ (result.outcome, PackInstall::Outcome::failed);
    EXPECT_TRUE (result.message.endsWith ("\": entry ../evil.gravok leads outside the pack folder.")) << result.message;
    EXPECT_FALSE (packs_root().getChildFile ("BAD").exists());
}

TEST_F (PackInstallTest, AFolderLinkInsideThePackFolderIsNotFollowed)
{
    const auto outside = data_home().getChildFile ("outside");
    outside.createDirectory();
    const auto folder = packs_root().getChildFile ("NEW");
    folder.createDirectory();
    // The link is already in the pack folder and does not come from the archive. The entry
    // "Sub/Evil.gravok" looks ordinary by its path, so only a look at the folders on disk can tell
    // that it would end up in `outside`.
    ASSERT_EQ (::symlink (outside.getFullPathName().toRawUTF8(), folder.getChildFile ("Sub").getFullPathName().toRawUTF8()), 0);

    const auto pack = RawZip().add ("Sub/Evil.gravok", "x").add ("Good.gravok", "good").write (downloads().getChildFile ("New.GravokPack"));
    const auto result = install (pack);

    EXPECT_EQ (result.outcome, PackInstall::Outcome::partly);
    EXPECT_EQ (result.skipped, juce::StringArray ("Sub/Evil.gravok leads through a symbolic link"));
    EXPECT_FALSE (outside.getChildFile ("Evil.gravok").exists());
    // The entry left out comes first in the archive; the next one still installs.
    EXPECT_TRUE (folder.getChildFile ("Good.gravok").existsAsFile());
}

TEST_F (PackInstallTest, AFailedUnpackingLeavesTheInstalledPresetsAsTheyWere)
{
    // The file "Kept.gravok" and then a folder of the same name: the second cannot be unpacked.
    const auto pack = RawZip().add ("Kept.gravok", "new").add ("Kept.gravok/Inner.gravok", "x").write (downloads().getChildFile ("Kept.GravokPack"));
    test::LogCapture log;

    const auto result = install (pack);

    EXPECT_EQ (result.outcome, PackInstall::Outcome::failed);
    // Only the start of the message is compared, as the reason for this failure is not fixed here.
    EXPECT_TRUE (result.message.startsWith ("Can't install pack \"")) << result.message;
    EXPECT_EQ (log.static_errors().size(), 1);
    EXPECT_EQ (test::files_below (packs_root()), juce::StringArray ("KEPT/Kept.gravok"));
    // The first entry, which has the kept preset's name, can be unpacked before the second one
    // fails. For the preset to be unchanged, unpacked files must not reach the pack folder until
    // the whole archive has come through.
    expect_nothing_outside ({});
}

// ---- Creating ---------------------------------------------------------------------------------

class PackCreationTest : public test::FreshProductFolders
{
protected:
    void SetUp() override
    {
        test::FreshProductFolders::SetUp();
        source = data_home().getChildFile ("My Sounds");
        // The source folder lies beside the product's folder, so the base class does not clear it
        // and files of an earlier run would end up in the pack.
        source.deleteRecursively();
    }

    void TearDown() override { source.deleteRecursively(); }

    // Writes a readable preset and not just any bytes, which the last test relies on when it reads
    // one back after installing.
    juce::File preset (const juce::String& path) { return test::write_preset (source.getChildFile (path)); }

    static juce::StringArray entries_of (const juce::File& pack) { return test::pack_entries (pack); }

    juce::File source;
};

TEST_F (PackCreationTest, DeeperFoldersFlattenIntoTheirTopLevelSubFolder)
{
    // Only the first folder level survives in a pack: "A/B/one.gravok" becomes "A/one.gravok",
    // while files at the top stay there.
    preset ("A/B/one.gravok");
    preset ("A/two.gravok");
    preset ("top.gravok");
    source.getChildFile ("A/readme.txt").replaceWithText ("not a preset");
    test::LogCapture log;

    // Returns the pack and an error text; the text is empty on success.
    const auto [pack, error] = ThePresets::_create_pack_or_tut_from_folder_of_presets (source, false);

    EXPECT_EQ (error, "");
    // The pack is named after the source folder with its case kept. Upper case comes in at
    // installation.
    EXPECT_EQ (pack, TheVST::get_rendered_sounds_dir().getChildFile ("My Sounds.GravokPack"));
    EXPECT_EQ (entries_of (pack), juce::StringArray ({ "A/one.gravok", "A/two.gravok", "top.gravok" }));
    // Only the pack is left in the folder.
    EXPECT_EQ (test::files_below (TheVST::get_rendered_sounds_dir()), juce::StringArray ("My Sounds.GravokPack"));

    juce::StringArray steps;
    // Other parts of the program may log in between, so only lines with this prefix are compared,
    // and they must come in this order.
    for (const auto& line : log.texts())
        if (line.startsWith ("Create Pack"))
            steps.add (line);
    EXPECT_EQ (steps, juce::StringArray ({ "Create Pack: collect presets...", "Create Pack: create temp dir for the Pack...",
                                          "Create Pack: iterate presets ...", "Create Pack: create zipfile ...",
                                          "Create Pack: write zipfile ...", "Create Pack: cleanup ..." }));
}

TEST_F (PackCreationTest, EachFailureHasItsText)
{
    // The duplicate is reported by its path in the working folder. Only the part from the last
    // "/A/" on is compared, so the name of that folder does not matter.
    const auto working_copy_of = [] (const juce::String& path) { return path.fromLastOccurrenceOf ("/A/", true, false); };

    // Two different files that both flatten to "A/p.gravok". Without the error one of them would
    // silently replace the other.
    preset ("A/x/p.gravok");
    preset ("A/y/p.gravok");
    auto [pack, error] = ThePresets::_create_pack_or_tut_from_folder_of_presets (source, false);
    EXPECT_EQ (pack, juce::File());
    EXPECT_TRUE (error.startsWith ("Duplicate preset file name: " + TheVST::get_rendered_sounds_dir().getFullPathName()))
        << error;
    EXPECT_EQ (working_copy_of (error), "/A/p.gravok");

    const auto empty = data_home().getChildFile ("Empty");
    // Also creates the folder, which then exists and has a file in it but no preset; a plain file
    // and a missing folder get a different text.
    empty.getChildFile ("notes.txt").create();
    const auto plain = test::write_preset (data_home().getChildFile ("Plain.gravok"));

    struct Case
    {
        juce::File folder;
        juce::String error;
    };
    const Case cases[] = {
        { empty, "The directory does not contain any preset." },
        { plain, "This is not a directory of presets." },
        { data_home().getChildFile ("Missing"), "This is not a directory of presets." },
    };
    for (const auto& c : cases)
        EXPECT_EQ (ThePresets::_create_pack_or_tut_from_folder_of_presets (c.folder, true).second, c.error);

    // No working folder stays behind.
    EXPECT_EQ (test::files_below (TheVST::get_rendered_sounds_dir()), juce::StringArray());
}

TEST_F (PackCreationTest, AnOlderPackFileIsReplacedAndTheNewOneInstalls)
{
    preset ("Leads/one.gravok");
    preset ("two.gravok");
    const auto older = TheVST::get_rendered_sounds_dir().getChildFile ("My Sounds.GravokPack");
    // Far larger than the new pack, so that writing over the start of the old file or appending to
    // it would show in the size.
    older.replaceWithData (juce::MemoryBlock (200000, true).getData(), 200000);

    const auto [pack, error] = ThePresets::_create_pack_or_tut_from_folder_of_presets (source, false);
    // Fatal, since without a pack the rest of the test has nothing to install.
    ASSERT_EQ (error, "");
    EXPECT_LT (pack.getSize(), 10000);

    const auto result = ThePresets::install_pack (pack, packs_root());
    EXPECT_EQ (result.outcome, PackInstall::Outcome::installed);
    const auto folder = packs_root().getChildFile ("MY SOUNDS");
    EXPECT_EQ (test::files_below (folder), juce::StringArray ({ "Leads/one.gravok", "two.gravok" }));
    // The preset must come through packing and unpacking byte for byte.
    EXPECT_TRUE (folder.getChildFile ("two.gravok").hasIdenticalContentTo (source.getChildFile ("two.gravok")));
    EXPECT_TRUE (ThePresets::extract_preset_info (folder.getChildFile ("Leads/one.gravok")).is_valid());
}

} // namespace the_presets_packs_test
} // namespace tlvn
