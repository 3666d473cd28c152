/*
 * Checks how settings are read, written and shared through the one file that get_file names. A
 * SettingsFile reads that file when it is constructed and again on reload, answers from its own
 * values with defaults for keys it lacks, and writes the file at once on setValue. The tests
 * therefore put the file in place before they construct an object, and use a second object to see
 * what really reached the disk. The file and its set-aside copies are shared state: the test of
 * the defaults needs the file to be absent at its start, and the test of bad files needs the
 * copies absent too.
 */
#include "core/the_vst.h"
#include "core/user_folders.h"
#include "state/ids.h"
#include "state/settings_file.h"
#include "support/forked_child.h"
#include "support/log_capture.h"

#include <gtest/gtest.h>

namespace tlvn
{
namespace settings_file_test
{

juce::File settings_file()
{
    return SettingsFile::get_file();
}

// Returns void because ASSERT_TRUE can only leave a function that returns nothing. The folder is
// made first, as a fresh user home does not have it yet.
void write_settings (const juce::String& text)
{
    ASSERT_TRUE (settings_file().getParentDirectory().createDirectory().wasOk());
    ASSERT_TRUE (settings_file().replaceWithText (text));
}

// Wraps VALUE elements in the document the settings are stored as; the caller does its own XML
// escaping.
juce::String entries (const juce::String& values)
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<PROPERTIES>" + values + "</PROPERTIES>\n";
}

TEST (SettingsFile, LivesInTheProductsUserFolder)
{
    EXPECT_EQ (settings_file(), UserFolders::data_home().getChildFile ("Tolvane/Gravok/Gravok.settings"));
}

TEST (SettingsFile, EveryKeyReadsItsDefaultWithoutAFileAndNothingIsWrittenUntilAChange)
{
    SettingsFile settings;

    EXPECT_TRUE (settings.get_bool (ID::DISABLE_OPEN_GL));
    EXPECT_FALSE (settings.get_bool (ID::IGNORE_STORED_UI_SIZE));
    EXPECT_TRUE (settings.get_bool (ID::REMEMBER_UI_DIMENSIONS));
    EXPECT_TRUE (settings.get_bool (ID::SHOW_TOOLTIPS));
    EXPECT_FALSE (settings.get_bool (ID::HIGH_CONTRAST_MODE));
    EXPECT_EQ (settings.get_double (ID::DEFAULT_UI_SCALE), 1.0);
    EXPECT_EQ (settings.get_text (ID::INIT_PATCH), TheVST::get_init_patch_file().getFullPathName());
    EXPECT_EQ (settings.get_text (ID::LAST_AUDIO_IMPORT_DIR),
               TheVST::get_plugin_factory_dir().getChildFile ("SAMPLES").getFullPathName());
    EXPECT_EQ (settings.get_text (ID::USER_PATCH_SAVE_DIR), TheVST::get_user_presets_dir().getFullPathName());
    EXPECT_EQ (settings.get_text (ID::LAST_TUTORIAL), "");
    EXPECT_EQ (settings.get_text (ID::LAST_USER_PRESET_SUBDIR), "");

    // Reloading with no file there must neither fail nor create one.
    settings.reload();
    EXPECT_FALSE (settings_file().exists());

    settings.setValue (ID::SHOW_TOOLTIPS.toString(), false);
    EXPECT_TRUE (settings_file().existsAsFile()) << "a change is written at once";
    EXPECT_FALSE (settings.needs_to_be_saved());
}

TEST (SettingsFile, ReadsKeysInAnyCaseAndBooleansOnlyFromNonZeroIntegers)
{
    struct Case
    {
        const char* stored;
        bool expected;
    };
    // The text is read as a leading integer: "7 cats" gives 7 and so true, while "true" has no
    // digits, gives 0 and so false. The default of this key is false, so the two true rows also
    // prove that the lower-case name was found.
    const Case cases[] { { "1", true }, { "true", false }, { "0", false }, { "7 cats", true }, { "", false } };

    for (const auto& c : cases)
    {
        write_settings (entries (juce::String ("<VALUE name=\"highcontrastmode\" val=\"") + c.stored + "\"/>"));
        SettingsFile settings;
        EXPECT_EQ (settings.get_bool (ID::HIGH_CONTRAST_MODE), c.expected) << c.stored;
    }

    write_settings (entries ("<VALUE name=\"default_ui_scale\" val=\"1.5\"/>"
                             "<VALUE name=\"Init_Patch\" val=\"/x/My Init.gravok\"/>"));
    SettingsFile settings;
    EXPECT_EQ (settings.get_double (ID::DEFAULT_UI_SCALE), 1.5);
    EXPECT_EQ (settings.get_text (ID::INIT_PATCH), "/x/My Init.gravok");
}

TEST (SettingsFile, AValueWrittenByOneOwnerReachesAnotherAtItsReloadAndRemovedKeysStay)
{
    // Both are constructed before any write, so the second starts from the defaults and can learn
    // of the first one's changes only through reload.
    SettingsFile first;
    SettingsFile second;

    first.setValue (ID::DEFAULT_UI_SCALE.toString(), 1.25);
    // The ampersand and angle brackets must be escaped on writing and restored on reading.
    first.setValue (ID::LAST_USER_PRESET_SUBDIR.toString(), "Pads & <Leads>");
    EXPECT_EQ (second.get_double (ID::DEFAULT_UI_SCALE), 1.0) << "nothing until the reload";

    second.reload();
    EXPECT_EQ (second.get_double (ID::DEFAULT_UI_SCALE), 1.25);
    EXPECT_EQ (second.get_text (ID::LAST_USER_PRESET_SUBDIR), "Pads & <Leads>");

    // The file loses a key: a running instance keeps the value it has.
    write_settings (entries ("<VALUE name=\"SHOW_TOOLTIPS\" val=\"0\"/>"));
    second.reload();
    EXPECT_EQ (second.get_double (ID::DEFAULT_UI_SCALE), 1.25);
    EXPECT_FALSE (second.get_bool (ID::SHOW_TOOLTIPS));

    // A write puts back the whole set of the writer.
    second.setValue (ID::HIGH_CONTRAST_MODE.toString(), true);
    SettingsFile third;
    EXPECT_EQ (third.get_double (ID::DEFAULT_UI_SCALE), 1.25);
    EXPECT_TRUE (third.get_bool (ID::HIGH_CONTRAST_MODE));
    // Two keys came from the first object's writes, SHOW_TOOLTIPS from the file put in place by
    // hand and HIGH_CONTRAST_MODE from the last change. Keys that only have a default are not
    // stored and do not count.
    EXPECT_EQ (third.getAllProperties().size(), 4);
}

// The first copy has no number; later ones carry it before the ending, so 2 gives
// Gravok.settings2.unreadable.
juce::File set_aside (int number = 1)
{
    return settings_file().getSiblingFile (number == 1 ? juce::String ("Gravok.settings.unreadable")
                                                       : "Gravok.settings" + juce::String (number) + ".unreadable");
}

TEST (SettingsFile, BadFilesGiveTheDefaultsAndAreSetAsideBeforeAnyWrite)
{
    // Empty: nothing to keep, the file stays as it is.
    write_settings ("");
    EXPECT_FALSE (SettingsFile().get_bool (ID::HIGH_CONTRAST_MODE));
    EXPECT_TRUE (settings_file().existsAsFile());
    EXPECT_FALSE (set_aside().exists());

    // Most of these name HighContrastMode, whose default is false, so a reader that took a value
    // from a bad file would show it as true. The second text loses 20 characters, the 14 of the
    // closing tag and its newline and 6 more, and so ends inside the attribute name val. In the
    // last one each repeated document is longer than 40 bytes, which takes the whole past
    // max_file_size.
    const juce::String bad_files[] {
        "not xml at all",
        entries ("<VALUE name=\"HighContrastMode\" val=\"1\"").dropLastCharacters (20),
        "<OTHER><VALUE name=\"HighContrastMode\" val=\"1\"/></OTHER>",
        "<!DOCTYPE PROPERTIES [<!ENTITY on \"1\">]><PROPERTIES><VALUE name=\"HighContrastMode\" val=\"&on;\"/></PROPERTIES>",
        "PROP\x7f\x7f\x7f\x7fHighContrastMode",
        juce::String::repeatedString (entries ("<VALUE name=\"HighContrastMode\" val=\"1\"/>"),
                                      int (SettingsFile::max_file_size / 40)),
    };

    for (const auto& text : bad_files)
    {
        SCOPED_TRACE (text.substring (0, 80));
        write_settings (text);
        juce::MemoryBlock written;
        // The copy is compared with the bytes on disk and not with the text, since replaceWithText
        // may change line endings.
        ASSERT_TRUE (settings_file().loadFileAsData (written));
        // Must be in place before the constructor runs, because that is where the file is read and
        // the message logged.
        test::LogCapture log;
        SettingsFile settings;
        EXPECT_FALSE (settings.get_bool (ID::HIGH_CONTRAST_MODE));
        EXPECT_TRUE (settings.get_bool (ID::DISABLE_OPEN_GL));
        EXPECT_FALSE (settings_file().exists()) << "out of the way of the next write";
        juce::MemoryBlock kept;
        EXPECT_TRUE (set_aside().loadFileAsData (kept));
        EXPECT_EQ (kept, written) << "kept as it was";
        EXPECT_TRUE (log.static_errors().contains ("Settings: set aside the unreadable "
                                                   + settings_file().getFullPathName() + " as Gravok.settings.unreadable"))
            << log.static_errors().joinIntoString ("\n");

        // The defaults and the change go to a new file; the copy stays.
        settings.setValue (ID::SHOW_TOOLTIPS.toString(), false);
        // A new object reads from disk, so this shows that the change reached a new file.
        EXPECT_FALSE (SettingsFile().get_bool (ID::SHOW_TOOLTIPS));
        juce::MemoryBlock still_kept;
        EXPECT_TRUE (set_aside().loadFileAsData (still_kept));
        EXPECT_EQ (still_kept, written);
        // Frees the unnumbered name, so that the next text is again set aside under it.
        ASSERT_TRUE (set_aside().deleteFile());
    }

    // Not text: the framework's XML reader would run past the end of it.
    const char not_utf8[] = "<PROPERTIES><VALUE name=\"HighContrastMode\" val=\"1\xff\xff\xff";
    // Written as raw data to keep the invalid bytes as they are; the size leaves out the literal's
    // terminator. The copy made from this file is not deleted, which is why the next bad file gets
    // number 2.
    ASSERT_TRUE (settings_file().replaceWithData (not_utf8, sizeof (not_utf8) - 1));
    EXPECT_FALSE (SettingsFile().get_bool (ID::HIGH_CONTRAST_MODE));
    EXPECT_EQ (set_aside().getSize(), juce::int64 (sizeof (not_utf8) - 1));

    // A bad file met by a running instance's reload leaves its values as they were, and goes
    // beside the copy already kept.
    write_settings (entries ("<VALUE name=\"HighContrastMode\" val=\"1\"/>"));
    SettingsFile settings;
    write_settings ("<PROPERTIES><VALUE name=\"HighContrastMode\" val=\"0");
    settings.reload();
    // The cut-off file said 0, so a partial read would show up here as false.
    EXPECT_TRUE (settings.get_bool (ID::HIGH_CONTRAST_MODE));
    EXPECT_FALSE (settings_file().exists());
    EXPECT_EQ (set_aside (2).loadFileAsString(), "<PROPERTIES><VALUE name=\"HighContrastMode\" val=\"0");
    EXPECT_EQ (set_aside().getSize(), juce::int64 (sizeof (not_utf8) - 1));
}

TEST (SettingsFile, UnreadablePlacesGiveTheDefaults)
{
    ASSERT_TRUE (settings_file().getParentDirectory().createDirectory().wasOk());
    ASSERT_TRUE (test::make_fifo (settings_file()));
    // Opening a FIFO for reading can wait for ever when nobody writes to it, so the read is done
    // in a child process.
    EXPECT_TRUE (test::passes_in_child ([] { return SettingsFile().get_bool (ID::SHOW_TOOLTIPS); }));
    // The path has to be free before a folder can be made under the same name.
    ASSERT_TRUE (settings_file().deleteFile());

    // A folder where the file should be: nothing to read, and a write fails without harm.
    ASSERT_TRUE (settings_file().createDirectory().wasOk());
    test::LogCapture log;
    SettingsFile settings;
    EXPECT_TRUE (settings.get_bool (ID::SHOW_TOOLTIPS));
    settings.setValue (ID::SHOW_TOOLTIPS.toString(), false);
    EXPECT_FALSE (settings.get_bool (ID::SHOW_TOOLTIPS)) << "the running value changes all the same";
    // The flag stays set because the write failed; after a successful one it is cleared at once.
    EXPECT_TRUE (settings.needs_to_be_saved());
    EXPECT_FALSE (log.static_errors().isEmpty());
}

} // namespace
} // namespace tlvn
