/*
 * Drives the header's pages inside an open editor and checks what they leave in the patch state,
 * the undo history, the files on disk and the message line. The fixture opens the editor on a
 * layout script that holds the widgets these pages look up, and the tests then emit widget signals
 * or call page methods directly instead of sending mouse and key events. Recorders stand where the
 * desktop launcher and the drag starter would be, so a test can read what would have been opened
 * or dragged. The author file and the rendered sounds folder are shared by the fixture's tests, so
 * set-up and tear-down both delete them. The tests of static helpers run without the fixture and
 * its display check.
 */
#include "core/author.h"
#include "core/the_vst.h"
#include "state/ids.h"
#include "state/the_state.h"
#include "support/desktop_recorder.h"
#include "support/editor_fixture.h"
#include "support/page_test_layout.h"
#include "support/stand_in_xdg_open.h"
#include "the_editor/header/author_uix.h"
#include "the_editor/header/other_uix.h"
#include "the_plugin/the_model.h"
#include "the_plugin/the_plugin_state.h"
#include "ui_kit/external_drag.h"
#include "widgets/buttons/svg_action_button.h"
#include "widgets/buttons/text_toggle_button.h"
#include "widgets/message_lines.h"
#include "widgets/meters/mpe_widget.h"
#include "widgets/text_edit.h"
#include "widgets/text_label.h"

#include <gtest/gtest.h>

#include <juce_audio_formats/juce_audio_formats.h>

#include <vector>

namespace tlvn
{
namespace header_pages_test
{

/** The pages' test layout with the header's widgets. */
const char* header_layout()
{
    // Static because the function hands out a raw pointer into this string: a local string would
    // be gone by the time the caller reads the script. It is built once, on the first call.
    static const juce::String script = juce::String (test::page_test_layout())
                                       + "            HL = header_row H=0.1\n"
                                         "                TextEditor = author only_uppercase=1 max_len=48\n"
                                         "                Label = version\n"
                                         "                NL = user_message\n"
                                         "                NL = tooltips\n"
                                         "                TextButton = tooltips_on text=\"?\"\n"
                                         "                NL = tlvn_logo\n"
                                         "                TextActionBtn = panic text=\"PANIC!\"\n"
                                         "                NL = wave_drag\n"
                                         "            HL = keys_row H=0.1\n"
                                         "                NL = mpe_display\n"
                                         "                NL = preset_notes\n"
                                         "                HL = legato_layout\n"
                                         "                HL = porta_layout\n"
                                         "                HL = leg_time\n"
                                         "                HL = fx1_send_lo\n";
    return script.toRawUTF8();
}

/** Records the external drags instead of starting them. */
struct DragRecorder
{
    // Installs a starter that captures this object and keeps the one it replaces, so the recorder
    // has to stay at the same address until its destructor runs.
    DragRecorder()
    {
        // The starter notes the files, the move flag and the source component, then returns true
        // without any drag taking place.
        previous = ExternalFileDrag::set_starter ([this] (const juce::StringArray& files, bool can_move, juce::Component* source) {
            drags.push_back ({ files, can_move, source });
            return true;
        });
    }
    // Puts the earlier starter back, so that no later drag calls into a recorder that is gone.
    ~DragRecorder() { ExternalFileDrag::set_starter (std::move (previous)); }

    struct Drag
    {
        juce::StringArray files;
        bool can_move;
        juce::Component* source;
    };
    // In the order of the calls, one entry per drag.
    std::vector<Drag> drags;
    ExternalFileDrag::Starter previous;
};

// Opens an editor with the header's widgets for each test and closes it afterwards. The page
// pointers belong to the open editor, so they must not be used once a test has closed it.
struct HeaderWindow : ::testing::Test
{
    void SetUp() override
    {
        // The skip returns from SetUp and the test body does not run, but TearDown still does. It
        // therefore has to cope with an editor that was never opened.
        if (! test::has_display())
            GTEST_SKIP() << "no display";
        // Leftovers of an earlier run would change the default author and the numbers in the wave
        // file names, so both go before the editor opens.
        Author::get_file().deleteFile();
        TheVST::get_rendered_sounds_dir().deleteRecursively();
        editor.use_layout_script (header_layout());
        ASSERT_NE (editor.open(), nullptr);
        other = editor.page<OtherUix>();
        author = editor.page<AuthorUix>();
        ASSERT_NE (other, nullptr);
        ASSERT_NE (author, nullptr);
        // Opening may leave steps in the history. With it cleared, a step a test finds there comes
        // from the test itself.
        model().get_undo_manager()->clearUndoHistory();
    }

    void TearDown() override
    {
        // The editor closes before the files go, so that no open page is left to write them again.
        editor.close();
        TheVST::get_rendered_sounds_dir().deleteRecursively();
        Author::get_file().deleteFile();
    }

    TheModel& model() { return editor.instance.model(); }
    ThePluginState& plugin_state() { return *model()._plugin_state; }
    // Reads the name from the patch's value tree and not from the field, so that a test can tell
    // the stored text from the shown one.
    juce::String stored_author() { return ThePluginState::get_author_name (plugin_state().get_value_tree()); }

    template <typename T>
    T* get (const juce::String& name)
    {
        // The cast gives nullptr for a widget of another type as well, which is why the tests
        // assert on the result before they use it.
        return dynamic_cast<T*> (editor.kit()->_try_get_as_component (name));
    }

    /** Puts a recording into the instance's recorder as the audio thread leaves it. */
    void record (const std::vector<float>& left, const std::vector<float>& right, double rate = 48000.0)
    {
        // Both channels must have the same length, because the size of the left one is passed as
        // the count for both.
        auto& grabber = model()._last_note_grabber;
        grabber.set_sample_rate (rate);
        std::thread audio ([&] {
            // The note starts before its samples are handed over, and both calls run on the one
            // thread that plays the audio thread.
            grabber.AT_note_on (0);
            grabber.AT_record (left.data(), right.data(), (int) left.size());
        });
        // Joining here keeps the captured references valid for the thread's whole life, and the
        // recording is complete when the helper returns.
        audio.join();
    }

    // The recorders are declared before the editor, so they are built before it and destroyed
    // after it. An editor that is still closing thus finds them in place.
    test::DesktopRecorder desktop;
    DragRecorder drags;
    test::EditorFixture editor;
    OtherUix* other = nullptr;
    AuthorUix* author = nullptr;
};

// Follows one name through every place it has to reach: the patch state, the undo history, the
// model's default, the file and the field. Undo is then checked for the patch and the field.
TEST_F (HeaderWindow, ATypedAuthorIsOneStepTheDefaultAuthorAndUndoShowsThePreviousOne)
{
    auto* field = get<TextLabel> ("author");
    ASSERT_NE (field, nullptr);
    // The field shows capitals whatever the case of the stored name, so comparisons with the field
    // convert the stored name first.
    EXPECT_EQ (field->getText(), stored_author().toUpperCase());
    const auto before = stored_author();

    // Emitting the signal replaces the typing. The text reaches the page as it is, without passing
    // through the field's own input limits.
    field->_on_new_text_entered.emit ("NIGHT OWL");
    EXPECT_EQ (stored_author(), "NIGHT OWL");
    EXPECT_EQ (model().get_undo_manager()->getUndoDescription(), "Set author name.");
    EXPECT_EQ (model()._author.get_name(), "NIGHT OWL");
    EXPECT_TRUE (Author::get_file().loadFileAsString().contains ("NIGHT OWL"));
    EXPECT_EQ (field->getText(), "NIGHT OWL");

    // The same default and field: no offer.
    EXPECT_EQ (author->default_author_menu().getNumItems(), 0);

    model().get_undo_manager()->undo();
    EXPECT_EQ (stored_author(), before);
    EXPECT_EQ (field->getText(), before.toUpperCase());

    // The field shows OTHER: the default is offered, and picking it is one step.
    plugin_state().set_patch_author ("OTHER", true);
    // The menu depends on the default and on what the field shows, so it is built anew after the
    // patch author has changed.
    auto menu = author->default_author_menu();
    ASSERT_EQ (menu.getNumItems(), 1);
    juce::PopupMenu::MenuItemIterator it (menu);
    ASSERT_TRUE (it.next());
    EXPECT_TRUE (it.getItem().text.contains ("CHANGE TO: NIGHT OWL"));
    // Calls the item's action directly, as the menu is never shown.
    it.getItem().action();
    EXPECT_EQ (stored_author(), "NIGHT OWL");

    // A default that can't be stored: the patch takes the name, the message line says which file
    // and why.
    const auto file = Author::get_file();
    ASSERT_TRUE (file.deleteFile());
    // A folder at the file's own path makes storing fail whatever the user's permissions are, so
    // the test also holds when it runs as root.
    ASSERT_TRUE (file.createDirectory());
    // Clears what earlier steps may have reported, since the list of errors is compared as a whole
    // below.
    editor.messages.clear();
    field->_on_new_text_entered.emit ("EARLY BIRD");
    EXPECT_EQ (stored_author(), "EARLY BIRD");
    EXPECT_EQ (editor.errors_shown(),
               juce::StringArray { "Can't store the default author in \"" + file.getFileName() + "\": a folder of that name is in the way" })
        << editor.errors_shown().joinIntoString ("\n");
    ASSERT_TRUE (file.deleteRecursively());
}

TEST_F (HeaderWindow, AMixedCaseDefaultIsOfferedAgainAfterItWasChosen)
{
    // Stores the default directly in the model with its small letters kept. The field will show
    // the same name in capitals.
    ASSERT_TRUE (model()._author.store_name ("Night Owl"));
    auto* field = get<TextLabel> ("author");
    ASSERT_NE (field, nullptr);
    plugin_state().set_patch_author ("OTHER", true);

    // The second round starts with the chosen name already in the field as NIGHT OWL, while the
    // default is still Night Owl. The two differ in case, so the offer has to come again.
    for (int round = 0; round < 2; ++round)
    {
        auto menu = author->default_author_menu();
        ASSERT_EQ (menu.getNumItems(), 1) << round;
        juce::PopupMenu::MenuItemIterator it (menu);
        ASSERT_TRUE (it.next());
        it.getItem().action();
        EXPECT_EQ (field->getText(), "NIGHT OWL");
    }
}

// Each typed text must end as the same cleaned name in the patch and in the default. A file that
// can't be read as an author file must not stop the patch from taking a new name.
TEST_F (HeaderWindow, BadAuthorTextsAndFilesKeepWhatWasThereAndSayWhy)
{
    auto* field = get<TextLabel> ("author");
    ASSERT_NE (field, nullptr);

    struct Case
    {
        juce::String typed, stored;
    };
    // Control characters are dropped, a name is cut to 40 characters, letters outside ASCII stay,
    // and a text with nothing usable in it becomes UNKNOWN HERO. The first literal is in two parts
    // because the B would otherwise be read as another digit of the hex escape.
    const Case cases[] = {
        { juce::String ("A\x01" "B\nC"), "ABC" },
        { juce::String::repeatedString ("X", 10000), juce::String::repeatedString ("X", 40) },
        { juce::CharPointer_UTF8 ("\xc3\x84RGER \xe2\x98\x83"), juce::CharPointer_UTF8 ("\xc3\x84RGER \xe2\x98\x83") },
        { "../..", "UNKNOWN HERO" },
    };
    for (const auto& c : cases)
    {
        field->_on_new_text_entered.emit (c.typed);
        // The message shows only the first 20 characters, which keeps the case of 10000 letters
        // readable.
        EXPECT_EQ (stored_author(), c.stored) << c.typed.substring (0, 20);
        EXPECT_EQ (model()._author.get_name(), c.stored);
    }

    // A binary author file is refused by the gate: the patch's author changes, the file stays
    // and the message line says why.
    const char binary[] = { 'b', 'p', 'l', 'i', 's', 't', 0, 1, 2, 3 };
    // The zero byte in the middle makes this a file that is not plain text. Its size is given
    // explicitly, as a string function would stop at that byte.
    ASSERT_TRUE (Author::get_file().replaceWithData (binary, sizeof (binary)));
    editor.messages.clear();
    field->_on_new_text_entered.emit ("NEW NAME");
    EXPECT_EQ (stored_author(), "NEW NAME");
    // The unchanged size of 10 bytes shows that the new name was not written over the file.
    EXPECT_EQ (Author::get_file().getSize(), (juce::int64) sizeof (binary));
    ASSERT_EQ (editor.errors_shown().size(), 1);
    EXPECT_TRUE (editor.errors_shown()[0].contains ("AUTHOR.prop"));
}

// Losing the focus is what stores the notes, so a plain click into the field and out again must
// not add an undo step.
TEST_F (HeaderWindow, NotesAreStoredOnFocusLossOnlyWhenChanged)
{
    auto* notes = get<TextEdit> ("preset_notes");
    ASSERT_NE (notes, nullptr);
    auto& history = *model().get_undo_manager();

    plugin_state().set_preset_notes ("first notes", true);
    EXPECT_EQ (notes->getText(), "first notes");
    // Setting the notes above may have added a step of its own. Only with an empty history does
    // canUndo tell whether the focus loss added one.
    history.clearUndoHistory();

    notes->_on_focus_lost.emit (notes->getText());
    EXPECT_FALSE (history.canUndo());

    // Unlike author names, notes are kept exactly as typed: control characters, 10000 characters
    // and text outside ASCII all come back unchanged.
    const juce::String texts[] = { "changed", juce::String ("ctl\x01\x02 text"), juce::String::repeatedString ("n", 10000),
                                   juce::CharPointer_UTF8 ("caf\xc3\xa9 \xe2\x99\xaa") };
    for (const auto& text : texts)
    {
        notes->setText (text, false);
        notes->_on_focus_lost.emit (notes->getText());
        EXPECT_EQ (history.getUndoDescription(), "Set Preset-Notes");
        EXPECT_EQ (ThePluginState::get_preset_notes (plugin_state().get_value_tree()), text);
    }
}

TEST_F (HeaderWindow, VersionMessageLineTooltipSwitchAndLogo)
{
    auto* version = get<TextLabel> ("version");
    ASSERT_NE (version, nullptr);
    EXPECT_EQ (version->getText(), "1.05");

    auto* line = get<UserMessageWidget> ("user_message");
    ASSERT_NE (line, nullptr);
    // The message goes to the processor's object and not to the widget, so the check covers the
    // way from there to the line.
    editor.instance.processor->_user_message->set_error_msg ("broken");
    EXPECT_EQ (line->getText(), "broken");

    auto& settings = editor.instance.processor->_settings;
    other->toggle_tooltips (false);
    EXPECT_FALSE (settings.get_bool ("SHOW_TOOLTIPS"));
    EXPECT_TRUE (SettingsFile::get_file().loadFileAsString().contains ("SHOW_TOOLTIPS"));
    // The button follows the setting through the timer callback, which the test calls itself
    // instead of waiting for the timer.
    other->timer_callback();
    auto* button = get<juce::Button> ("tooltips_on");
    ASSERT_NE (button, nullptr);
    EXPECT_FALSE (button->getToggleState());
    // Changes the setting without going through the page, so that only the page's polling can
    // bring the new value to the button.
    settings.setValue ("SHOW_TOOLTIPS", true);
    for (int tick = 0; tick < 11; ++tick)
        other->timer_callback();
    EXPECT_TRUE (button->getToggleState()); // within 11 ticks of 50 ms

    other->open_web_site();
    // The recorder takes the address, so the test starts no browser.
    ASSERT_EQ (desktop.targets().size(), 1);
    EXPECT_EQ (desktop.targets()[0], TheVST::_company_url);
}

TEST_F (HeaderWindow, AnAddressOrAFolderThatCannotBeOpenedSaysSoOnTheMessageLine)
{
    desktop.starts = false; // a desktop without xdg-open
    editor.messages.clear();

    other->open_web_site();
    // The recorder notes the target even when it reports that nothing was started.
    ASSERT_EQ (desktop.targets().size(), 1);
    other->reveal_or_report (TheVST::get_rendered_sounds_dir());
    // This folder does not exist, so its message gives that as the reason and not the lack of an
    // opener. The name it shows is the last part of the path, "all".
    other->reveal_or_report (juce::File ("/no/such/folder/at/all"));

    // The list follows the order of the calls above, and the comparison includes that order.
    juce::StringArray expected;
    expected.add ("Can't open the address \"" + TheVST::_company_url + "\": " + TheUixBase::no_opener);
    expected.add ("Can't show the folder \"" + TheVST::get_rendered_sounds_dir().getFileName() + "\": " + TheUixBase::no_opener);
    expected.add ("Can't show the folder \"all\": the folder is missing");
    EXPECT_EQ (editor.errors_shown(), expected);

    // Where the program starts, nothing is said.
    desktop.starts = true;
    editor.messages.clear();
    other->open_web_site();
    EXPECT_TRUE (editor.errors_shown().isEmpty());
}

TEST_F (HeaderWindow, AnXdgOpenThatStartsAndThenFailsSaysWhyOnTheMessageLine)
{
    // The platform's own start, of a stand-in xdg-open that fails as a broken desktop's does.
    test::TempFolder temp;
    const auto bin = temp.file ("bin");
    test::write_stand_in_xdg_open (bin, 3);
    test::PathPrefix path (bin);
    // An empty launcher brings back the platform's own start. The fixture's recorder comes back as
    // the return value and is kept for the end of the test.
    auto recorder = DesktopActions::set_launcher ({});
    editor.messages.clear();

    other->open_web_site();
    const auto folder = TheVST::get_rendered_sounds_dir();
    // The folder has to exist, or the message would be about a missing folder and the opener would
    // not be tried.
    ASSERT_TRUE (folder.createDirectory().wasOk());
    other->reveal_or_report (folder);
    // The opener's failure is known only after its process has ended and the message loop has run.
    // No loop has run yet, so a message here would have come too early.
    EXPECT_TRUE (editor.errors_shown().isEmpty()) << "said before the program ended";

    EXPECT_TRUE (test::run_message_loop_until ([&] { return editor.errors_shown().size() == 2; }))
        << editor.errors_shown().joinIntoString ("\n");
    juce::StringArray expected;
    expected.add ("Can't open the address \"" + TheVST::_company_url + "\": no program to open it");
    expected.add ("Can't show the folder \"" + folder.getFileName() + "\": no program to open it");
    EXPECT_EQ (editor.errors_shown(), expected);

    // A page that went before its program ended says nothing.
    test::write_stand_in_xdg_open (bin, 4);
    editor.messages.clear();
    other->open_web_site();
    // Closing while the opener may still be running is the point of this part. The page pointers
    // are dead from here on.
    editor.close();
    // Waits until no process is watched any more, then gives the loop another 100 ms, so that a
    // late message would still be caught by the check below.
    EXPECT_TRUE (test::run_message_loop_until ([] { return DesktopActions::num_watched() == 0; }));
    test::run_message_loop_for (100);
    EXPECT_TRUE (editor.errors_shown().isEmpty()) << editor.errors_shown().joinIntoString ("\n");

    // Hands the fixture's launcher back before the fixture is torn down.
    DesktopActions::set_launcher (std::move (recorder));
}

// One click asks for a panic at once and for two more a little later, and it empties the keyboard
// display without waiting for the audio side.
TEST_F (HeaderWindow, PanicRunsThreeTimesAndEmptiesTheKeyboardAtOnce)
{
    auto* display = get<MPEWidget> ("mpe_display");
    ASSERT_NE (display, nullptr);
    juce::MPENote note;
    note.noteID = 7;
    note.initialNote = 60;
    note.keyState = juce::MPENote::keyDown;
    display->show_notes (&note, 1);
    ASSERT_EQ (display->note_components().size(), 1u);

    // Clears an earlier request, so that the flag read after the click can only come from the
    // click.
    model()._panic_requested.store (false);
    other->panic();
    EXPECT_TRUE (display->note_components().empty());
    // The exchange reads and clears the flag in one step, which leaves it ready to show the first
    // repeat.
    EXPECT_TRUE (model()._panic_requested.exchange (false)) << "the click's own panic comes at once";

    // The repeats come about 100 and 200 ms later. The request is a flag, so when a loaded
    // machine holds the message thread past both, they arrive in one slice and read as one.
    const auto start = juce::Time::getMillisecondCounter();
    int repeats = 0;
    juce::uint32 last_repeat = 0;
    // Polls until a request is seen at 190 ms or later, 10 ms short of the second repeat's nominal
    // time. With requests seen at 101 and 202 ms, repeats is 2 and the loop ends at 202. If both
    // are first seen at 250 ms, repeats is 1.
    test::run_message_loop_until ([&] {
        if (model()._panic_requested.exchange (false))
        {
            ++repeats;
            last_repeat = juce::Time::getMillisecondCounter() - start;
        }
        return last_repeat >= 190;
    });
    // Fails when the loop ran into its time limit without having seen a late repeat.
    EXPECT_GE (last_repeat, 190u);
    // The first repeat may itself have come late, with the second still to come.
    test::run_message_loop_for (300);
    // If the first repeat was seen at 195 ms, the loop above ended with a count of 1, and the
    // second is picked up here.
    repeats += model()._panic_requested.exchange (false) ? 1 : 0;
    EXPECT_TRUE (repeats == 1 || repeats == 2) << repeats << " repeats: three panics in all";
}

TEST_F (HeaderWindow, TheDragFieldIsGreyUntilANoteAndDragsNumberedTrimmedFiles)
{
    auto* field = get<SvgActionButton> ("wave_drag");
    ASSERT_NE (field, nullptr);
    // The field's colour and tooltip are brought up to date by the timer callback, so it is called
    // before they are checked.
    other->timer_callback();
    EXPECT_EQ (field->_off_clr._name, "shade4");
    EXPECT_TRUE (field->get_tooltip().startsWith ("After you played a note"));
    // Without a recording the result is a file that does not exist, no drag starts and nothing is
    // written to the folder.
    EXPECT_FALSE (other->drag_last_notes().exists());
    EXPECT_TRUE (drags.drags.empty());
    EXPECT_FALSE (TheVST::get_rendered_sounds_dir().getChildFile ("_.wav").exists());

    // 300 samples of sound, then a silent tail.
    std::vector<float> left (2000, 0.0f), right (2000, 0.0f);
    for (int i = 0; i < 300; ++i)
        left[(size_t) i] = right[(size_t) i] = 0.5f * std::sin (0.05f * (float) i) + 0.01f;
    // The last audible sample, at index 299, is in the right channel only. The length of 300
    // checked below therefore needs both channels to be searched.
    right[299] = 0.25f;
    left[299] = 0.0f;
    // The rate differs from the helper's default of 48000, so the rate in the file has to come
    // from the recorder.
    record (left, right, 44100.0);
    other->timer_callback();
    EXPECT_EQ (field->_off_clr._name, "acc_2");
    EXPECT_EQ (field->_on_clr._name, "acc_2");
    EXPECT_TRUE (field->get_tooltip().startsWith ("Drag from here"));

    model()._state->set_and_validate_patch_name ("../PAD", false);
    // Path characters are stripped from the patch name, so "../PAD" gives PAD_.wav inside the
    // folder. That file exists by the second call, which moves on to PAD_2.wav.
    const auto first = other->drag_last_notes();
    const auto second = other->drag_last_notes();
    const auto folder = TheVST::get_rendered_sounds_dir();
    EXPECT_EQ (first.getParentDirectory(), folder);
    EXPECT_EQ (first.getFileName(), "PAD_.wav");
    EXPECT_EQ (second.getFileName(), "PAD_2.wav");
    ASSERT_EQ (drags.drags.size(), 2u);
    EXPECT_EQ (drags.drags[0].files, juce::StringArray (first.getFullPathName()));
    EXPECT_TRUE (drags.drags[0].can_move);
    EXPECT_EQ (drags.drags[0].source, field);

    juce::WavAudioFormat wav;
    // The reader takes over the stream. The last argument has the stream deleted when no reader
    // can be made, so it does not leak in either case.
    std::unique_ptr<juce::AudioFormatReader> reader (wav.createReaderFor (new juce::FileInputStream (first), true));
    ASSERT_NE (reader, nullptr);
    EXPECT_EQ (reader->numChannels, 2u);
    EXPECT_EQ (reader->bitsPerSample, 24u);
    EXPECT_EQ (reader->sampleRate, 44100.0);
    EXPECT_EQ (reader->lengthInSamples, 300);
    juce::AudioBuffer<float> back (2, 300);
    reader->read (&back, 0, 300, 0, true, true);
    // One step of a 24 bit sample is about 1.2e-7, so the tolerance of 1e-5 leaves ample room for
    // rounding.
    EXPECT_NEAR (back.getSample (1, 299), 0.25f, 1e-5f);
    EXPECT_NEAR (back.getSample (0, 10), left[10], 1e-5f);
}

TEST (OtherUixFiles, NamesAreCleanedAndSilenceIsTrimmed)
{
    const auto folder = juce::File::createTempFile ("wavs");
    // createTempFile only picks an unused path, so the folder has to be created separately.
    folder.createDirectory();
    struct Case
    {
        juce::String patch, file;
    };
    // Dots and slashes that could lead out of the folder are removed, and a name of which nothing
    // is left becomes PATCH.
    const Case cases[] = { { "PAD", "PAD_.wav" }, { "../X", "X_.wav" }, { "a/b", "ab_.wav" }, { "...", "PATCH_.wav" } };
    for (const auto& c : cases)
    {
        const auto file = OtherUix::wav_file_for (c.patch, folder);
        EXPECT_EQ (file.getParentDirectory(), folder) << c.patch;
        EXPECT_EQ (file.getFileName(), c.file) << c.patch;
    }
    folder.deleteRecursively();

    StereoBuffer silent (5000), short_silent (200), tail (100);
    // A recording without sound keeps up to 1000 samples instead of being cut to nothing, or the
    // whole buffer when that is shorter, as with the 200 below.
    EXPECT_EQ (OtherUix::trimmed_length (silent, 5000), 1000);
    EXPECT_EQ (OtherUix::trimmed_length (short_silent, 200), 200);
    tail.channels[0][40] = 1e-5f; // at the threshold still counts as silence
    // The last sample above the threshold has index 30, so the length is 31. The value at index 40
    // equals the threshold and does not count.
    tail.channels[1][30] = 2e-5f;
    EXPECT_EQ (OtherUix::trimmed_length (tail, 100), 31);
    // The first 20 samples are silent, so the rule for silence applies. Its limit is the buffer's
    // size of 100 and not the length of 20 passed in, and the constant condition gives that 100.
    EXPECT_EQ (OtherUix::trimmed_length (tail, 20), 1000 > 100 ? 100 : 1000);
}

TEST (OtherUixFiles, AFolderThatIsAFileWritesNothing)
{
    // Permissions mean nothing to a test run as root; a file where the folder should be stops
    // everyone.
    StereoBuffer buffer (100);
    // One audible sample, so that silence can't be the reason why nothing is written.
    buffer.channels[0][0] = 0.5f;
    const auto blocker = juce::File::createTempFile ("blocker");
    ASSERT_TRUE (blocker.replaceWithText ("not a folder"));
    // Only forms a path below the blocking file. Nothing is created by this call.
    const auto file = blocker.getChildFile ("X_.wav");
    EXPECT_FALSE (OtherUix::write_wav (buffer, 100, 48000.0, file));
    EXPECT_FALSE (file.exists());
    blocker.deleteFile();
}

TEST_F (HeaderWindow, AMissingRecordingOrAnUnwritableFolderIsShownAndDragsNothing)
{
    // No recording: nothing happens at all.
    EXPECT_FALSE (other->drag_last_notes().exists());

    std::vector<float> sound (500, 0.3f);
    record (sound, sound);
    const auto folder = TheVST::get_rendered_sounds_dir();
    folder.deleteRecursively();
    // A plain file now has the folder's name, so the folder can't be created and the wave file has
    // nowhere to go.
    ASSERT_TRUE (folder.replaceWithText ("in the way"));
    editor.messages.clear();
    EXPECT_FALSE (other->drag_last_notes().exists());
    EXPECT_TRUE (drags.drags.empty());
    ASSERT_EQ (editor.errors_shown().size(), 1);
    EXPECT_TRUE (editor.errors_shown()[0].contains ("RENDERED WAVS"));
    // The file in the way belongs to the user as far as the page knows, so it must still have its
    // content.
    EXPECT_EQ (folder.loadFileAsString(), "in the way");
    folder.deleteFile();
}

TEST (OtherUixFiles, TheNamePopupHoldsFifteenShortNamesAndTheKeepItem)
{
    int picked = 0;
    auto menu = OtherUix::get_new_name_popup ([&picked] (juce::String) { ++picked; });
    juce::PopupMenu::MenuItemIterator it (menu);
    juce::StringArray texts;
    int separators = 0;
    // Counts the separator apart from the items, so that the indices in the list of texts count
    // names only: 0 to 14 are suggestions and 15 is the item that keeps the name.
    while (it.next())
    {
        if (it.getItem().isSeparator)
            ++separators;
        else
            texts.add (it.getItem().text);
    }
    ASSERT_EQ (texts.size(), 16);
    EXPECT_EQ (separators, 1);
    EXPECT_EQ (texts[15], "NO, THX, I KEEP THE NAME");
    for (int i = 0; i < 15; ++i)
    {
        // Takes out the character with code 1 before measuring, so that it does not count towards
        // the length.
        const auto name = texts[i].removeCharacters (juce::String::charToString (0x0001));
        // The limit of 25 applies to names with a space in them. A single word of 30 characters
        // passes, while two words of 30 characters together fail.
        EXPECT_TRUE (name.length() <= 25 || ! name.containsChar (' ')) << name;
    }
}

} // namespace header_pages_test
} // namespace tlvn
