/*
 * Drives the setup page inside a real editor and compares four things with the setup behind it:
 * widget text, menu lines, files on disk and log lines. The fixture empties both setup folders,
 * opens the editor and hands out the page. Tests then change the setup directly or run a menu
 * item's action without showing the menu. A pick travels from the page into the setup, whose
 * change signal leads to new label text and a rewritten most recent file. One test measures the
 * pitch of rendered audio, and the last swaps in a page that records its menus to check what a
 * press opens.
 */
#include "core/the_log.h"
#include "core/the_vst.h"
#include "support/desktop_recorder.h"
#include "support/editor_fixture.h"
#include "support/log_capture.h"
#include "support/menu_lines.h"
#include "support/open_menu.h"
#include "support/setup_page_layout.h"
#include "support/test_environment.h"
#include "support/virtual_display.h"
#include "the_editor/dialogs/the_setup_uix.h"
#include "the_editor/the_ui.h"
#include "the_plugin/the_model.h"
#include "the_plugin/the_setup.h"
#include "ui_kit/layoutable.h"
#include "widgets/modulation_editors/mod_src_exp_item_widget.h"
#include "widgets/text_label.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

namespace tlvn
{
namespace the_setup_uix_test
{

juce::File user_dir() { return TheVST::get_user_setup_files_dir(); }
juce::File factory_dir() { return TheSetupUix::factory_setups_dir(); }
juce::File most_recent() { return user_dir().getChildFile (TheSetup::most_recent_file_name); }

/** The product editor of a real instance on a layout with the setup widgets; no setup files
    before and after. */
class SetupPage : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (! test::has_display())
            GTEST_SKIP() << "no display";
        // Emptied before the editor opens, so files left by an interrupted run can't show up in
        // the menus or be mistaken for new writes.
        clear_folders();
        editor.use_layout_script (test::setup_page_layout());
        ASSERT_NE (editor.open(), nullptr);
        page = editor.page<TheSetupUix>();
        ASSERT_NE (page, nullptr);
        // Drops whatever opening the editor reported, so that a test which counts errors starts
        // from an empty list.
        editor.messages.clear();
    }

    // GoogleTest runs this even when SetUp skipped or failed an assertion, so each step has to
    // cope with an editor that was never opened.
    void TearDown() override
    {
        juce::PopupMenu::dismissAllActiveMenus();
        editor.close();
        clear_folders();
    }

    static void clear_folders()
    {
        // Removes the folders themselves with all their contents, not only the setup files. A test
        // that needs a folder must create it again, as write_setup does for the parent of its
        // file.
        user_dir().deleteRecursively();
        factory_dir().deleteRecursively();
    }

    // The live setup of the running instance, not a copy: what a test sets here reaches the page
    // through the same change signal as a menu pick.
    TheSetup& setup() { return *editor.instance.model()._setups._the_setup; }

    // Uses EXPECT and returns an empty string for a missing label, because GoogleTest's ASSERT
    // macros can't be used in a function that returns a value. A wrong widget name therefore fails
    // here and the test goes on.
    juce::String text_of (const juce::String& widget)
    {
        auto* label = component_as<TextLabel> (editor.kit()->_try_get_as_component (widget));
        EXPECT_NE (label, nullptr) << widget;
        return label != nullptr ? label->getText() : juce::String();
    }

    juce::String source_text (int n)
    {
        auto* label = page->get_exp_src_label (n);
        EXPECT_NE (label, nullptr) << n;
        return label != nullptr ? label->getText() : juce::String();
    }

    // The path names one entry per menu level, such as "CC" and then "CC 74 (SLIDE)". A failed
    // ASSERT leaves only this function, so the calling test continues and its later checks may
    // fail as well.
    void pick (const juce::PopupMenu& menu, const juce::StringArray& path)
    {
        const auto* item = test::find_menu_item (menu, path);
        ASSERT_NE (item, nullptr) << path.joinIntoString (" > ");
        ASSERT_TRUE (item->action != nullptr);
        item->action();
    }

    // Saves a separate Setup object, so the instance's own setup is untouched. The file's stored
    // name and its file name are independent, and the tuning of 432 is the mark by which a test
    // can tell that the file was loaded.
    juce::File write_setup (const juce::File& file, const juce::String& name)
    {
        file.getParentDirectory().createDirectory();
        auto other = std::make_shared<tlvn::Setup> (TheSetup::name);
        other->init_var ("SetupName", name);
        other->init_var ("MasterTune", 432.0);
        EXPECT_TRUE (other->save_as_file (file, false).startsWith ("Saved setup as "));
        return file;
    }

    test::EditorFixture editor;
    // Not owned, and valid only while the editor opened in SetUp stays open. A test that closes
    // the editor must not use it afterwards.
    TheSetupUix* page = nullptr;
};

TEST_F (SetupPage, ShowsTheSetupAsItChanges)
{
    // Cleared first, so that the star in the next check can only come from the name change. The
    // label also shows the name in capitals while the setup keeps it as given.
    setup()._setup->set_modified (false);
    setup().setup_name.set ("live rig");
    EXPECT_EQ (text_of ("setup_name"), "LIVE RIG*");
    setup()._setup->set_modified (false);
    EXPECT_EQ (text_of ("setup_name"), "LIVE RIG");

    const struct
    {
        // Whole numbers appear without a decimal point, and others lose trailing zeros and stop at
        // six decimals, so one third reads 0.333333.
        double value;
        const char* text;
    } numbers[] = { { 440.0, "440" }, { 440.5, "440.5" }, { 2.25, "2.25" }, { 0.0, "0" }, { 1.0 / 3.0, "0.333333" } };
    for (const auto& c : numbers)
    {
        setup().glide_range.set (c.value);
        EXPECT_EQ (text_of ("glide_range"), c.text);
    }
    setup().master_tune.set (432.0);
    setup().pb_range.set (48.0);
    EXPECT_EQ (text_of ("master_pitch"), "432");
    EXPECT_EQ (text_of ("pb_range"), "48");

    const struct
    {
        // The fraction is dropped, not rounded: 3.7 still reads ULTRA, whereas rounding would give
        // 4, which has no name. Values outside the four modes, here 4 and -1, leave both text and
        // colour name empty.
        double mode;
        const char* name;
        const char* colour;
    } modes[] = { { 0.0, "ECO", "eco_clr" }, { 1.0, "SMART", "smart_clr" }, { 2.0, "HIGH", "high_clr" },
                  { 3.0, "ULTRA", "ultra_clr" }, { 3.7, "ULTRA", "ultra_clr" }, { 4.0, "", "" }, { -1.0, "", "" } };
    for (const auto& c : modes)
    {
        SCOPED_TRACE (c.mode);
        setup()._setup->set_var ("CpuMode", c.mode);
        EXPECT_EQ (text_of ("cpu_value"), c.name);
        auto* cpu = component_as<TextLabel> (editor.kit()->_try_get_as_component ("cpu_value"));
        ASSERT_NE (cpu, nullptr);
        EXPECT_EQ (cpu->_text_clr._name, c.colour);
    }

    const struct
    {
        // The controller number counts only in mode 6: mode 0 with controller 5 is still PRESS,
        // while mode 6 turns 1 into MODW and 9 into CC 9. MIDI controllers end at 127, so 300
        // gives the invalid text.
        int mode, cc;
        const char* text;
    } sources[] = { { 6, 74, "CC 74 (" }, { 6, 1, "MODW" },      { 0, 5, "PRESS" },      { 1, 5, "VELO" },
                    { 6, 9, "CC 9" },     { 7, 1, "PRESSLIDE" }, { 4, 1, "PITCHBEND" }, { 6, 300, "invalid CC" } };
    for (const auto& c : sources)
    {
        SCOPED_TRACE (c.text);
        setup().e2_mode.set (c.mode);
        setup().e2_cc.set (c.cc);
        EXPECT_EQ (source_text (2), c.text);
        EXPECT_EQ (page->get_exp_source_name (2), c.text);
    }
    // A source number out of range falls back to the first source.
    EXPECT_EQ (page->get_exp_source_name (7), page->get_exp_source_name (1));
}

TEST_F (SetupPage, ValueMenusWriteTheSetupAndLogEveryPick)
{
    // Both ends are included, so 410 to 469 makes 60 lines.
    const auto lines_of = [] (int from, int to) {
        juce::StringArray lines;
        for (int i = from; i <= to; ++i)
            lines.add (juce::String (i));
        return lines;
    };
    // Semitone steps up to an octave, then wider ones. The bend menu has the same lines except
    // that it stops at 48.
    auto glide = lines_of (0, 12);
    glide.addArray ({ "18", "24", "36", "48", "60" });
    auto bend = lines_of (0, 12);
    bend.addArray ({ "18", "24", "36", "48" });
    EXPECT_EQ (test::menu_lines (page->create_mastertune_menu()), lines_of (410, 469));
    EXPECT_EQ (test::menu_lines (page->create_glide_range_menu()), glide);
    EXPECT_EQ (test::menu_lines (page->create_pb_range_menu()), bend);
    EXPECT_EQ (test::menu_lines (page->create_cpu_menu()), juce::StringArray ({ "ECO", "SMART", "HIGH", "ULTRA" }));

    const struct
    {
        // A function and not a finished menu, so that each pick works on a menu built from the
        // setup as it is at that moment.
        std::function<juce::PopupMenu()> menu;
        const char* item;
        const char* key;
        // Must differ from what the setup holds when its case starts, otherwise the first pick
        // would change nothing and the file check below would fail.
        double value;
        const char* log_line;
    } cases[] = {
        { [this] { return page->create_mastertune_menu(); }, "469", "MasterTune", 469.0, "Change mastertune to 469" },
        { [this] { return page->create_glide_range_menu(); }, "60", "GlideRange", 60.0, "Change glide range to 60" },
        { [this] { return page->create_pb_range_menu(); }, "24", "PBRange", 24.0, "Change pb range to 24" },
        { [this] { return page->create_cpu_menu(); }, "HIGH", "CpuMode", 2.0, "Change cpu to HIGH vidx=2" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.item);
        for (const bool again : { false, true })
        {
            // With the file gone beforehand, its existence after the pick proves that this very
            // pick wrote it.
            most_recent().deleteFile();
            test::LogCapture log;
            // The log folds a line that repeats the one before into a count; this one parts them.
            TheLog::log_static_msg (again ? "again" : "first");
            pick (c.menu(), { c.item });
            EXPECT_EQ ((double) setup()._setup->get_value_tree()[c.key], c.value);
            EXPECT_TRUE (log.texts().joinIntoString ("\n").contains (c.log_line)) << log.texts().joinIntoString ("\n");
            // The same value again changes nothing, so nothing is written, but it is logged.
            EXPECT_EQ (most_recent().existsAsFile(), ! again);
        }
    }
    EXPECT_EQ (text_of ("cpu_value"), "HIGH");
}

TEST_F (SetupPage, TheInputMenuSetsTheSourcesModeAndKeepsItsControllerForTheOthers)
{
    // A known start: the controller of 1 differs from the 74 picked next, so the check on it can't
    // pass by accident.
    setup().e3_mode.set (0);
    setup().e3_cc.set (1);
    test::LogCapture log;

    pick (page->create_exp_menu (3), { "CC", "CC 74 (SLIDE)" });
    EXPECT_EQ (setup().e3_mode.get(), 6);
    EXPECT_EQ (setup().e3_cc.get(), 74);
    EXPECT_EQ (source_text (3), "CC 74 (");

    // An input that is not a controller changes the mode alone. The 74 stays stored, though the
    // label no longer shows it.
    pick (page->create_exp_menu (3), { "GLIDE" });
    EXPECT_EQ (setup().e3_mode.get(), 3);
    EXPECT_EQ (setup().e3_cc.get(), 74);
    EXPECT_EQ (source_text (3), "GLIDE");

    pick (page->create_exp_menu (3), { "MODWHEEL" });
    EXPECT_EQ (setup().e3_cc.get(), 1);
    EXPECT_EQ (setup().e1_mode.get(), 1) << "the other sources keep theirs";
    // Unlike the value menus, picks in the input menu leave no "Change" line in the log.
    EXPECT_FALSE (log.texts().joinIntoString ("\n").contains ("Change")) << log.texts().joinIntoString ("\n");
}

TEST_F (SetupPage, EveryChangeRewritesTheMostRecentFileWithoutSavingTheSetup)
{
    // Counts the writes: a slot after the page's sees each one and takes the file away.
    struct Counter : Receiver
    {
        // The setup outlives this local object, so the link must go before the counter does, or a
        // later change would call into a dead slot.
        ~Counter() override { unlink_from_all(); }
        int writes = 0;
    } counter;
    setup()._on_change.connect (&counter, [&counter] {
        if (most_recent().existsAsFile())
            ++counter.writes;
        most_recent().deleteFile();
    });

    setup()._setup->set_modified (false);
    // Clearing the modified flag can itself count as a change, so counting starts only after it.
    counter.writes = 0;
    pick (page->create_pb_range_menu(), { "7" });
    EXPECT_EQ (counter.writes, 2) << "the value, then the modified flag";
    EXPECT_TRUE (setup()._setup->is_modified());

    pick (page->create_pb_range_menu(), { "8" });
    // The setup is already modified, so only the value changes this time: 2 writes plus 1 makes 3.
    // Picking 8 again below adds none.
    EXPECT_EQ (counter.writes, 3);

    pick (page->create_pb_range_menu(), { "8" });
    EXPECT_EQ (counter.writes, 3);

    // The file holds the setup as it is then, and writing it leaves the setup unsaved.
    setup().pb_range.set (9.0);
    EXPECT_TRUE (setup()._setup->is_modified());
    auto probe = std::make_shared<tlvn::Setup> (TheSetup::name);
    // Starts at 0, so that the 11 found later can only have come from the file.
    probe->init_var ("PBRange", 0.0);
    pick (page->create_pb_range_menu(), { "10" });
    // The counter deletes the file after each change, so it has to be disconnected before the pick
    // whose file is to be read back.
    counter.unlink_from_all();
    pick (page->create_pb_range_menu(), { "11" });
    EXPECT_TRUE (probe->load_from_file (most_recent()).startsWith ("Loaded setup from "));
    EXPECT_EQ ((double) probe->get_value_tree()["PBRange"], 11.0);
    EXPECT_TRUE (setup()._setup->is_modified());
}

TEST_F (SetupPage, TheFilesMenuListsFactoryThenUserSetupsAndSavesUnderTheName)
{
    // What remains without any setup files: a "--" stands for a separator, and the empty factory
    // and user sections add none of their own.
    const juce::StringArray bare { "SAVE", "--", "REVEAL SETUP DIR" };
    EXPECT_EQ (test::menu_lines (page->create_setup_menu()), bare);

    write_setup (most_recent(), "LAST");
    EXPECT_EQ (test::menu_lines (page->create_setup_menu()), bare) << "the most recent setup is never listed";

    // Lines show the file name and not the stored name, hence "Studio" and not "STUDIO". The text
    // file is left out by its extension, and files in subfolders are listed too, so two files
    // called Stage give two lines. A file named MOST RECENT is hidden only directly in the user
    // folder, which is why the one under Gigs appears.
    write_setup (factory_dir().getChildFile ("Studio.synsetup"), "STUDIO");
    write_setup (factory_dir().getChildFile ("notes.txt"), "NOT A SETUP");
    write_setup (user_dir().getChildFile ("Gigs/Stage.synsetup"), "STAGE");
    write_setup (user_dir().getChildFile ("Home/Stage.synsetup"), "STAGE 2");
    write_setup (user_dir().getChildFile ("Gigs/MOST RECENT.synsetup"), "DEEP");
    EXPECT_EQ (test::menu_lines (page->create_setup_menu()),
               juce::StringArray ({ "SAVE", "--", "Studio", "--", "MOST RECENT", "Stage", "Stage", "--", "REVEAL SETUP DIR" }));

    setup().setup_name.set ("Trio");
    pick (page->create_setup_menu(), { "SAVE" });
    EXPECT_TRUE (user_dir().getChildFile ("Trio.synsetup").existsAsFile());
    EXPECT_FALSE (setup()._setup->is_modified());
    // The first line depends on whether the file for the current name exists: once Trio.synsetup
    // has been written, SAVE becomes OVERWRITE.
    EXPECT_EQ (test::menu_lines (page->create_setup_menu())[0], "OVERWRITE");
    EXPECT_TRUE (test::menu_lines (page->create_setup_menu()).contains ("Trio"));
}

TEST_F (SetupPage, NamesBecomeFileNamesInTheSetupsFolder)
{
    const struct
    {
        // Slashes, backslashes and leading dots are removed, so "../up" becomes up.synsetup and
        // stays in the folder. A name with nothing left, such as "...", falls back to DEFAULT.
        const char* name;
        const char* file;
    } cases[] = { { "", "DEFAULT.synsetup" },  { "...", "DEFAULT.synsetup" }, { ".hidden", "hidden.synsetup" },
                  { "a/b\\c", "abc.synsetup" }, { "../up", "up.synsetup" },   { "MOST RECENT", "MOST RECENT.synsetup" } };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        setup()._setup->set_var ("SetupName", juce::String (c.name));
        // Asks only for the path; nothing is saved under these names.
        EXPECT_EQ (page->save_target(), user_dir().getChildFile (c.file));
    }
}

TEST_F (SetupPage, LoadingLogsWhatHappenedAndAFailureShowsOnTheMessageLine)
{
    const auto good = write_setup (user_dir().getChildFile ("Good.synsetup"), "GOOD");
    const auto bad = user_dir().getChildFile ("Bad.synsetup");
    ASSERT_TRUE (bad.replaceWithText ("<not a setup"));

    test::LogCapture log;
    pick (page->create_setup_menu(), { "Good" });
    // 432 is the tuning that write_setup stores, so the values were taken over and not just the
    // name.
    EXPECT_EQ (setup().master_tune.get(), 432.0);
    EXPECT_EQ (text_of ("setup_name"), "GOOD");
    EXPECT_TRUE (log.texts().contains ("Loaded setup from " + good.getFullPathName())) << log.texts().joinIntoString ("\n");
    // Success goes to the log only; the message line is kept for failures.
    EXPECT_TRUE (editor.errors_shown().isEmpty());

    pick (page->create_setup_menu(), { "Bad" });
    const auto expected = "Cant load setup - the file \"" + bad.getFileName() + "\" is not a valid setup file.";
    EXPECT_EQ (editor.errors_shown(), juce::StringArray (expected));
    // The failed load leaves the setup as the good file had set it.
    EXPECT_EQ (setup().master_tune.get(), 432.0);
}

TEST_F (SetupPage, AFailedSaveShowsWhy)
{
    // A plain file takes the folder's place, so nothing can be created below it and the save has
    // to fail. The parent is created first because the file needs somewhere to go.
    user_dir().deleteRecursively();
    user_dir().getParentDirectory().createDirectory();
    ASSERT_TRUE (user_dir().replaceWithText ("a file where the folder belongs"));
    pick (page->create_setup_menu(), { "SAVE" });
    // Fatal on purpose, since the next line reads the first entry and needs it to exist.
    ASSERT_EQ (editor.errors_shown().size(), 1);
    EXPECT_TRUE (editor.errors_shown()[0].startsWith ("Cant save the setup")) << editor.errors_shown()[0];
    user_dir().deleteFile();
}

TEST_F (SetupPage, RevealShowsTheUserSetupsFolder)
{
    // Has to exist before the pick, so that the reveal request is recorded.
    test::DesktopRecorder desktop;
    user_dir().createDirectory();
    pick (page->create_setup_menu(), { "REVEAL SETUP DIR" });
    EXPECT_EQ (desktop.targets(), juce::StringArray (user_dir().getFullPathName()));
}

TEST_F (SetupPage, ATypedNameRenamesTheSetupAndIsLogged)
{
    auto* name = component_as<TextLabel> (editor.kit()->_try_get_as_component ("setup_name"));
    ASSERT_NE (name, nullptr);
    EXPECT_EQ (name->allowed_chars.length(), 67);
    test::LogCapture log;
    // Sends the label's own signal instead of typing, so this covers what follows an entry and not
    // the filtering of characters.
    name->_on_new_text_entered.emit ("LEAD RIG");
    EXPECT_EQ (setup().setup_name.get(), "LEAD RIG");
    EXPECT_EQ (text_of ("setup_name"), "LEAD RIG*");
    EXPECT_TRUE (log.texts().contains ("Changed setup name to LEAD RIG")) << log.texts().joinIntoString ("\n");
}

/** Upward zero crossings of the left channel: for one held note of a steady sound, in
    proportion to its pitch. */
int upward_crossings (const juce::AudioBuffer<float>& buffer)
{
    // Compares neighbours within one block, so a crossing exactly between two blocks is missed. A
    // zero after a negative sample counts, but the step from zero upward doesn't, so -1, 0, 1 is
    // one crossing.
    int count = 0;
    const auto* x = buffer.getReadPointer (0);
    for (int i = 1; i < buffer.getNumSamples(); ++i)
        if (x[i - 1] < 0.0f && x[i] >= 0.0f)
            ++count;
    return count;
}

TEST_F (SetupPage, ATuneOrBendPickIsHeardOnTheNextBlockOfAHeldNote)
{
    constexpr double rate = 48000.0;
    // One block lasts 8192 / 48000 s, about 171 ms. The length sets the precision: at some 40
    // crossings per block, a miscount of one is already about 2.5 percent, just inside the 3
    // percent tolerance below.
    constexpr int block = 8192;
    auto& processor = *editor.instance.processor;
    // prepareToPlay doesn't store the rate and block size in a JUCE processor, so they are set
    // here first, as a host would do.
    processor.setRateAndBufferSizeDetails (rate, block);
    processor.prepareToPlay (rate, block);
    juce::AudioBuffer<float> buffer (2, block);
    juce::MidiBuffer midi;
    // A default MidiMessage is not empty in JUCE but a sysex message without content, so the sysex
    // test is what keeps a plain render() from sending an event.
    const auto render = [&] (const juce::MidiMessage& message = {}) {
        midi.clear();
        if (message.getRawDataSize() > 0 && ! message.isSysEx())
            midi.addEvent (message, 0);
        buffer.clear();
        processor.processBlock (buffer, midi);
        return upward_crossings (buffer);
    };

    // Fixes the starting point of both ratios. The wheel then goes to 16383, its highest value, so
    // the bend range is fully audible, and four more blocks let the sound settle before anything
    // is measured.
    pick (page->create_mastertune_menu(), { "410" });
    pick (page->create_pb_range_menu(), { "2" });
    render();
    render (juce::MidiMessage::noteOn (1, 57, 0.8f));
    render (juce::MidiMessage::pitchWheel (1, 16383));
    for (int i = 0; i < 4; ++i)
        render();

    const struct
    {
        const char* what;
        std::function<void()> pick;
        // Expected pitch after the pick divided by the pitch before. Going from 2 to 12 semitones
        // raises a fully bent note by 10, which is 2 to the power 10/12, about 1.78.
        double ratio;
    } cases[] = {
        { "tune 410 to 469", [&] { pick (page->create_mastertune_menu(), { "469" }); }, 469.0 / 410.0 },
        { "bend range 2 to 12 with the wheel up", [&] { pick (page->create_pb_range_menu(), { "12" }); },
          std::pow (2.0, 10.0 / 12.0) },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // Measured anew for each case, because the first pick stays in force: the bend case starts
        // from a tuning of 469.
        const auto before = render();
        ASSERT_GT (before, 20) << "the held note sounds";
        c.pick();
        // The very first block after the pick is measured, with no settling block between, so a
        // delayed change would fail.
        const auto after = render();
        EXPECT_NEAR ((double) after / before, c.ratio, 0.03 * c.ratio) << before << " " << after;
    }
    processor.releaseResources();
}

/** The setup page with its menus kept instead of shown: what a press opens, where, in how many
    columns. */
class RecordingSetupPage : public TheSetupUix
{
public:
    using TheSetupUix::TheSetupUix;

    struct Opened
    {
        juce::StringArray lines;
        // Only an address to compare with a widget; it is not owned.
        juce::Component* target = nullptr;
        int columns = 0;
    };
    std::vector<Opened> opened;

protected:
    // Keeps the lines as text, because the menu is passed by reference and need not outlive the
    // call. The base class is not called, so no window opens.
    void open_menu (juce::PopupMenu& menu, const juce::PopupMenu::Options& options) override
    {
        opened.push_back ({ test::menu_lines (menu), options.getTargetComponent(), options.getMinimumNumColumns() });
    }
};

TEST_F (SetupPage, APressOpensTheMenuOfItsWidgetAfterThePress)
{
    // The editor again, with the recording page in place of its own setup page.
    editor.close();
    RecordingSetupPage* recording = nullptr;
    // Runs while the editor opens and swaps the page in place, so the other pieces and their order
    // stay as in the product. The raw pointer is taken before the move, and the editor's pieces
    // own the page from then on.
    TheUi::_tested_page_pieces = [&recording] (TheUi& ui) {
        auto pieces = make_page_pieces (ui);
        for (auto& piece : pieces)
            if (dynamic_cast<TheSetupUix*> (piece.get()) != nullptr)
            {
                auto made = std::make_unique<RecordingSetupPage> (&ui);
                recording = made.get();
                piece = std::move (made);
            }
        return pieces;
    };
    const bool opened = editor.open() != nullptr;
    // Reset before the assertions, since a failed one leaves the test at once and the hook would
    // keep a reference to a local variable that no longer exists.
    TheUi::_tested_page_pieces = nullptr;
    ASSERT_TRUE (opened);
    ASSERT_NE (recording, nullptr);

    const auto widget = [this] (const juce::String& name) {
        return editor.kit()->_try_get_as_component (name);
    };
    const struct
    {
        // A caption and its value widget open the same menu, and the menu is attached to the value
        // widget either way: pressing master_label targets master_pitch. The 60 tunings in 6
        // columns make 10 rows.
        const char* pressed;
        const char* target;
        const char* first_item;
        int columns;
    } cases[] = { { "master_label", "master_pitch", "410", 6 }, { "master_pitch", "master_pitch", "410", 6 },
                  { "glide_label", "glide_range", "0", 3 },     { "glide_range", "glide_range", "0", 3 },
                  { "pb_label", "pb_range", "0", 3 },           { "pb_range", "pb_range", "0", 3 },
                  { "cpu_label", "cpu_value", "ECO", 1 },       { "cpu_value", "cpu_value", "ECO", 1 },
                  { "setup_label", "setup_burger", "SAVE", 1 }, { "setup_burger", "setup_burger", "SAVE", 1 } };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.pressed);
        // Emptied for each case, so the entry found later belongs to this press.
        recording->opened.clear();
        auto* element = Layoutable::as_element (widget (c.pressed));
        ASSERT_NE (element, nullptr);
        element->_observer._on_mouse_down.emit();
        EXPECT_TRUE (recording->opened.empty()) << "the menu opens after the press";
        // The menu is opened from the message loop and not inside the press handler, so the loop
        // has to run before anything is recorded.
        ASSERT_TRUE (test::run_message_loop_until ([recording] { return ! recording->opened.empty(); }));
        ASSERT_EQ (recording->opened.size(), 1u);
        EXPECT_EQ (recording->opened[0].lines[0], c.first_item);
        EXPECT_EQ (recording->opened[0].target, widget (c.target));
        EXPECT_EQ (recording->opened[0].columns, c.columns);
    }

    for (int n = 1; n <= 3; ++n)
    {
        SCOPED_TRACE (n);
        recording->opened.clear();
        auto* source = recording->get_exp_src_label (n);
        ASSERT_NE (source, nullptr);
        source->_observer._on_mouse_down.emit();
        ASSERT_TRUE (test::run_message_loop_until ([recording] { return ! recording->opened.empty(); }));
        EXPECT_EQ (recording->opened[0].lines[0], "VELOCITY");
        // The press goes to the source's label, but the menu is attached to the widget named exp1,
        // exp2 or exp3.
        EXPECT_EQ (recording->opened[0].target, widget ("exp" + juce::String (n)));
        EXPECT_EQ (recording->opened[0].columns, 1);
    }
}

} // namespace the_setup_uix_test
} // namespace tlvn
