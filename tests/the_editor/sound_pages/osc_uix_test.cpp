// The oscillator page on a real instance, in the product editor opened on a small layout that
// holds the page's widgets (the product script does not place them yet).

#include "core/the_log.h"
#include "core/the_vst.h"
#include "modulation/mod_strip_state.h"
#include "modulation/modulation_registry.h"
#include "params/float_value.h"
#include "params/param_registry.h"
#include "params/plugin_param.h"
#include "resynth/decomposer_widget.h"
#include "resynth/nmf_set.h"
#include "resynth/playback_fixtures.h"
#include "resynth/test_wav.h"
#include "state/ids.h"
#include "state/the_state.h"
#include "support/editor_fixture.h"
#include "support/file_chooser_stand_in.h"
#include "support/log_capture.h"
#include "support/page_test_layout.h"
#include "the_editor/sound_pages/osc_uix.h"
#include "the_editor/the_ui.h"
#include "the_plugin/the_model.h"
#include "the_plugin/the_plugin_state.h"
#include "the_plugin/the_synth.h"
#include "ui_kit/file_drop_layout.h"
#include "widgets/labeled_slider.h"
#include "widgets/meters/rozo_display.h"
#include "widgets/meters/rozo_pos_display.h"
#include "widgets/slider_styles/symbol_styles.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace tlvn
{
namespace osc_uix_test
{

/** The pages' test layout with a row of the oscillator's widgets. The drop zone and the two Rozo
    views have no keyword of the script: the fixture makes them in code and hangs them into
    "osc_row" before the pages start. */
const char* osc_page_layout()
{
    // The string is static because the function hands out a raw pointer into it; a local string
    // would be gone before the caller reads the script. It is built at the first call and stays
    // until the program ends. The leading spaces are part of the script text, so keep them when
    // adding a widget.
    static const juce::String script = juce::String (test::page_test_layout())
                                       + "            HL = osc_row H=0.2\n"
                                         "                Slider = osc1_pos sync_to=\"osc1_pos\" style=\"rozopos\"\n"
                                         "                Slider = osc1_p5 sync_to=\"osc1_p5\"\n"
                                         "                Slider = osc1_oct sync_to=\"osc1_oct\"\n"
                                         "                Choice = osc1_i2_mode sync_to=\"z08_rozo1_i2_mode\"\n"
                                         "                TextButton = fork1\n";
    return script.toRawUTF8();
}

/** The page as the editor makes it, noting every menu it opens instead of showing it. */
class ProbeOscUix : public OscUix
{
public:
    using OscUix::OscUix;
    // Cuts the signal connections while the probe is still a whole object. Left to the base
    // destructor, a signal could arrive after menus and columns are already destroyed.
    ~ProbeOscUix() override { unlink_from_all(); }

    // Stands in for the display step alone: the page builds its menu as usual, and the probe keeps
    // a copy whose entries still carry their actions, so a test can read the texts and run a pick
    // later. Nothing blocks and no window appears.
    void open_menu (juce::PopupMenu& menu, const juce::PopupMenu::Options& options) override
    {
        menus.push_back (menu);
        columns.push_back (options.getMinimumNumColumns());
    }

    // Both lists grow together, so columns[i] is the column count asked for when menus[i] was
    // opened. Tests clear menus alone when they need a fresh count, after which the indices match
    // only if columns was empty too.
    std::vector<juce::PopupMenu> menus;
    std::vector<int> columns;
};

/** The texts of a menu's entries, section headers included. */
juce::StringArray texts_of (const juce::PopupMenu& menu)
{
    juce::StringArray texts;
    // The iterator does not descend into submenus by default, so a submenu would count as one
    // text, and a separator would show up as an empty one. The exact list comparisons in the tests
    // therefore also fix the order and the absence of further entries.
    for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
        texts.add (it.getItem().text);
    return texts;
}

/** Runs the action of the entry with that text, as a pick does. */
void pick (const juce::PopupMenu& menu, const juce::String& text)
{
    // The first entry with the text wins, and the search ends there. A section header with that
    // text has no action and fails the check. A failed ASSERT or FAIL leaves this helper but not
    // the calling test, which goes on with its next line.
    for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
        if (it.getItem().text == text)
        {
            ASSERT_TRUE (it.getItem().action != nullptr) << text;
            it.getItem().action();
            return;
        }
    FAIL() << "no entry " << text;
}

/** The product editor of a real instance on the oscillator layout, with the probe in place of
    the editor's own oscillator page. */
class OscPageWindow : public ::testing::Test
{
protected:
    // The order matters: the layout script has to be set before the editor opens, and the sample
    // is stored before that too, so the page meets a real set when it starts. Without a display
    // the skip returns here at once, and the test body does not run.
    void SetUp() override
    {
        if (! test::has_display())
            GTEST_SKIP() << "no display";

        editor.use_layout_script (osc_page_layout());
        // A sample to start from: the instance's own is the empty placeholder.
        ASSERT_TRUE (store_sample (test::synthetic_set (false), "first.wav"));
        // Tests compare the names and the number of undo steps, so they begin with an empty
        // history and whatever the set-up did cannot be mistaken for a step of the page.
        editor.instance.model()._undo_manager->clearUndoHistory();
        ASSERT_TRUE (open());
    }

    /** Stores the set as oscillator 1's sample, as a loaded patch does (no undo step), and waits
        until the voices play it. */
    bool store_sample (std::shared_ptr<NMFSet> set, const juce::String& name)
    {
        // Writes the name into the caller's own set before it is turned into the stored value, so
        // a set passed in twice would carry the later name.
        set->name = name;
        int published = 0;
        Receiver counter;
        // Connected before the property is written, so a signal sent during the write counts as
        // well. The lambda refers to the local counter variable, which is why the receiver is
        // unlinked before the function returns, also when the wait ran out and the result is
        // false.
        model()._on_sample_changed.connect (&counter, [&published] { ++published; });
        model()._plugin_state->get_value_tree().setProperty ("NMFSET_1", set->get_as_var(), nullptr);
        const bool done = test::run_message_loop_until ([&published] { return published > 0; });
        counter.unlink_from_all();
        return done;
    }

    // The hook is static and its lambda captures this fixture. Left in place after a test that
    // stopped early, it would call into a destroyed object when the next editor opens.
    void TearDown() override { TheUi::_tested_page_pieces = nullptr; }

    // Opens the editor with the hook in place and takes the hook away again straight after, so
    // other editors opened in the same test get their normal pages. True means both that the
    // editor opened and that an oscillator page was found and replaced. Can be called again after
    // the editor was closed.
    bool open()
    {
        // Cleared first, so that a pointer left from an earlier editor cannot make the final check
        // succeed when this editor yields no oscillator page.
        page = nullptr;
        // Runs while the editor is being built. The code-made widgets are added before the page
        // pieces are made, so the pages can find them by name. Every piece but the oscillator page
        // is passed on as it was made.
        TheUi::_tested_page_pieces = [this] (TheUi& ui) {
            add_osc_components (ui);
            auto pieces = make_page_pieces (ui);
            for (auto& piece : pieces)
                if (dynamic_cast<OscUix*> (piece.get()) != nullptr)
                {
                    // The probe gets the same constructor argument as the page it replaces. The
                    // move into the list destroys the original page and gives the list ownership;
                    // the page member keeps a plain pointer that is good only while this editor
                    // lives.
                    auto probe = std::make_unique<ProbeOscUix> (&ui);
                    page = probe.get();
                    piece = std::move (probe);
                }
            return pieces;
        };
        const bool opened = editor.open() != nullptr;
        TheUi::_tested_page_pieces = nullptr;
        return opened && page != nullptr;
    }

    /** The drop zone with the two Rozo views inside, in the oscillator row. */
    static void add_osc_components (TheUi& ui)
    {
        // The two views become children of the zone, and the zone then a child of the row. The
        // names given below are the ones the tests, and the page, look the widgets up by, so a
        // changed name here shows as a widget not found.
        auto* zone = new File2DropLayout (&ui, SizeHints());
        auto* rozo = new RozoDisplay (&ui, 0);
        auto* pos = new RozoPosDisplay (&ui, {});
        ui._uikit.add_initial_component ("osc1_layout", zone, true);
        ui._uikit.add_initial_component ("osc1_rozo", rozo, true);
        ui._uikit.add_initial_component ("osc1_rozo_pos", pos, true);
        zone->add_child (*rozo, true);
        zone->add_child (*pos, true);
        // The row comes from the layout script. Its layout is computed again after the zone joins,
        // because the row was laid out without it. In a layout that has no such row the three
        // widgets are registered by name but hang in no row.
        if (auto* row = Layoutable::as_element (ui._uikit._try_get_as_component ("osc_row")))
        {
            row->add_child (*zone, true);
            row->update_layout();
        }
    }

    TheModel& model() { return editor.instance.model(); }
    TlvnUndoManager& undo() { return *model()._undo_manager; }

    std::shared_ptr<PluginParam> param (const juce::String& id) { return model()._param_registry->get_param (id); }

    // Looks the widget up anew at each call, so the result belongs to the editor that is open now.
    // It needs an open editor, as the ui pointer is used unchecked. Callers test the result for
    // null before they use it.
    template <typename T>
    T* widget (const juce::String& name)
    {
        return component_as<T> (editor.ui()->_uikit._try_get_as_component (name));
    }

    /** The set the state stores for oscillator 1, read back. */
    std::shared_ptr<NMFSet> stored_set() { return NMFSet::create_from_var (model()._plugin_state->get_sample_1()); }

    /** Undoes the last step as the undo button does. */
    void undo_last()
    {
        // The mode flag has to be up while the undo manager runs and the closing call has to
        // follow it. That is why the undo is checked with EXPECT and not ASSERT: a failed undo
        // must still reach the closing call, or the state would remain in undo mode.
        model()._state->_undo_redo_mode = true;
        EXPECT_TRUE (undo().undo());
        model()._state->end_undo_redo_transaction();
    }

    /** The ring colour the position dial draws in. */
    juce::String ring_colour()
    {
        // Goes from the dial to its slider style. A dial that is not there or has another style
        // gives a marker text instead of a null access, so the comparison in the test fails with a
        // readable message.
        auto* dial = widget<LabeledSlider> ("osc1_pos");
        auto style = dial != nullptr ? std::dynamic_pointer_cast<RozoPosStyle> (dial->slider->_style) : nullptr;
        return style != nullptr ? style->_ring_clr._name : juce::String ("<no rozo style>");
    }

    test::EditorFixture editor;
    // Not owned: it points into the pieces of the open editor and dangles once that editor closes.
    // Tests that close the editor either set it to null or stop using it.
    ProbeOscUix* page = nullptr;
};

// ---- The Rozo views -----------------------------------------------------------------------------

TEST_F (OscPageWindow, TheRozoViewsShowTheModelsSetAndTheOctaveItsValue)
{
    const auto set = model()._nmf_set_1;
    ASSERT_NE (set, nullptr);
    ASSERT_TRUE (set->is_valid());
    EXPECT_EQ (set->name, "first.wav");

    auto* rozo = widget<RozoDisplay> ("osc1_rozo");
    ASSERT_NE (rozo, nullptr);
    ASSERT_NE (rozo->_info, nullptr);
    EXPECT_EQ (rozo->_info->name, set->name);
    // The loop below reads index 0 to 3 from the layers, the spectra, the envelopes and the base
    // colours. Layer i has to match spectrum i and envelope i, so a mix-up in the order fails even
    // when all the values are present.
    EXPECT_EQ ((int) rozo->_info->layers.size(), 4);
    for (int i = 0; i < 4; ++i)
    {
        EXPECT_EQ (rozo->_info->layers[(size_t) i].clr, set->spectra[(size_t) i]->colour) << i;
        EXPECT_EQ (rozo->_info->layers[(size_t) i].envelope, set->envelopes[(size_t) i]->values) << i;
        EXPECT_EQ (rozo->_clrs.base_clrs[i], set->spectra[(size_t) i]->colour) << i;
    }
    EXPECT_EQ (rozo->get_tooltip(), set->name);

    auto* pos = widget<RozoPosDisplay> ("osc1_rozo_pos");
    ASSERT_NE (pos, nullptr);
    EXPECT_EQ (pos->get_tooltip(), "This was re-synthesized based on sample:   " + set->name);
    // The position view takes its mode from the same set as the Rozo view, so the two must agree
    // whatever mode that is.
    EXPECT_EQ (pos->_mode, rozo->_info->mode);

    auto* octave = widget<LabeledSlider> ("osc1_oct");
    ASSERT_NE (octave, nullptr);
    // Only the start of the label is fixed here; what follows it is left open.
    EXPECT_TRUE (octave->label->getText().startsWith ("OCT")) << octave->label->getText();
}

// Walks from grains to classic and back to grains. The third case matters because it shows that
// the ring colour and the choice follow each new set in both directions, and are not just set
// once.
TEST_F (OscPageWindow, ASetWithGrainsRingsInItsOwnColourAndShowsTheGrainModeChoice)
{
    auto* rozo = widget<RozoDisplay> ("osc1_rozo");
    auto* pos = widget<RozoPosDisplay> ("osc1_rozo_pos");
    auto* grain_mode = widget<juce::Component> ("osc1_i2_mode");
    ASSERT_TRUE (rozo != nullptr && pos != nullptr && grain_mode != nullptr);

    struct Case
    {
        const char* name;
        bool with_grains;
        int mode;
        const char* ring;
    };
    const Case cases[] = {
        { "grains.wav", true, RozoInfo::grain_mode, "pos_bar_v2" },
        { "classic.wav", false, 1, "rozo_pos_ring_clr" },
        { "grains again.wav", true, RozoInfo::grain_mode, "pos_bar_v2" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // The signal that ends this wait is the same one the page listens to, so the views are
        // checked directly afterwards without a further wait.
        ASSERT_TRUE (store_sample (test::synthetic_set (c.with_grains), c.name));
        EXPECT_EQ (rozo->_info->name, c.name);
        EXPECT_EQ (rozo->_info->mode, c.mode);
        EXPECT_EQ (pos->_mode, c.mode);
        EXPECT_EQ (ring_colour(), c.ring);
        EXPECT_EQ (grain_mode->isVisible(), c.with_grains);
    }

    // A set that is not valid changes nothing.
    const auto shown = rozo->_info;
    // A pitch of zero is what makes this set invalid. It is put straight into the model and the
    // signal is sent by hand, so the page's own handler has to turn it down. The expected values
    // are those of the last case, the one with grains.
    auto broken = test::synthetic_set (false);
    broken->pitch = 0.0;
    model()._nmf_set_1 = broken;
    model()._on_sample_changed.emit();
    EXPECT_EQ (rozo->_info, shown);
    EXPECT_EQ (ring_colour(), "pos_bar_v2");
    EXPECT_TRUE (grain_mode->isVisible());
}

// The fixture's editor is closed first, which leaves the page member dangling; the test works with
// the page of a second fixture instead, opened on its default layout without the hook.
TEST_F (OscPageWindow, APageWithoutItsWidgetsLogsAndGetsOnWithTheRest)
{
    // The product layout does not place the oscillator's widgets yet.
    editor.close();
    test::EditorFixture product;
    // Has to exist before the editor opens, because the page logs the failed lookup while it
    // starts.
    test::LogCapture log;
    ASSERT_NE (product.open(), nullptr);
    auto* osc = product.page<OscUix>();
    ASSERT_NE (osc, nullptr);
    EXPECT_TRUE (log.static_errors().contains ("UixSet failed"));

    // Both calls look for widgets that this layout does not have and have to return without
    // touching them. The page menu below depends on none of them and must still come out as usual.
    osc->set_osc1_rozo();
    osc->init_wave_drop (1);
    auto menu = osc->make_page_menu (1);
    EXPECT_EQ (texts_of (menu)[0], "RE-SYN CLASSIC ...");
}

// ---- The drop zone --------------------------------------------------------------------------------

TEST_F (OscPageWindow, TheDropZoneTakesAnAudioFileAndRunsOnlyTheFirst)
{
    test::TempFolder folder;
    const auto wav = folder.file ("TONE.WAV");
    const auto second = folder.file ("second.wav");
    const auto text = folder.file ("notes.txt");
    // The content is a single letter on purpose: the zone judges by the extension and by whether
    // the file exists, and does not look inside. Reading the content is left to the run.
    for (const auto& f : { wav, second, text })
        ASSERT_TRUE (f.replaceWithText ("x"));

    auto* zone = widget<File2DropLayout> ("osc1_layout");
    ASSERT_NE (zone, nullptr);
    // Both callbacks are empty until the page fills them in, and calling an empty std::function
    // throws, so the test stops here if the page did not set up the zone.
    ASSERT_TRUE ((bool) zone->is_interested_in_files && (bool) zone->on_files_dropped);

    struct Case
    {
        const char* what;
        juce::StringArray files;
        bool accepted;
    };
    // The first path alone decides. The pair of audio and text is taken while the same pair turned
    // round is refused, and an empty list is refused too.
    const Case cases[] = {
        { "capital extension", { wav.getFullPathName() }, true },
        { "several, audio first", { wav.getFullPathName(), text.getFullPathName() }, true },
        { "several, audio second", { text.getFullPathName(), wav.getFullPathName() }, false },
        { "no audio", { text.getFullPathName() }, false },
        { "folder", { folder.get().getFullPathName() }, false },
        { "missing", { folder.file ("gone.wav").getFullPathName() }, false },
        { "none", {}, false },
    };
    for (const auto& c : cases)
        EXPECT_EQ (zone->is_interested_in_files (c.files), c.accepted) << c.what;

    // A drop is scheduled, not run at once; only the first file runs, on the half it landed on.
    // The files hold no audio, so each run ends in the decomposer without a set.
    for (const bool right_half : { false, true })
    {
        SCOPED_TRACE (right_half ? "right half" : "left half");
        TheLog::log_static_msg ("drop probe " + juce::String ((int) right_half));
        test::LogCapture log;
        zone->on_files_dropped ({ wav.getFullPathName(), second.getFullPathName() }, right_half);
        // Still null directly after the drop, because the callback only schedules the run. The
        // message loop has to turn before a job can appear.
        EXPECT_EQ (page->_job.get(), nullptr);

        // A run on a file without audio may end between two looks at the page; the log line of
        // the start is there either way.
        const auto decompose_line = "OscUix::decompose for osc1_or_2=1 file=" + wav.getFullPathName();
        bool job_seen = false;
        // The condition is called over and over, so job_seen makes sure the job's fields are
        // checked once. The wait ends either when the job was seen or when its start line is in
        // the log. The half of the drop picks the kind of run: right means use_v2, left means
        // classic.
        ASSERT_TRUE (test::run_message_loop_until (
            [&] {
                if (auto* job = page->_job.get(); job != nullptr && ! job_seen)
                {
                    job_seen = true;
                    EXPECT_EQ (job->use_v2, right_half);
                    EXPECT_EQ (job->file, wav);
                }
                return job_seen || log.texts().contains (decompose_line);
            }));
        ASSERT_TRUE (test::run_message_loop_until ([this] { return page->_job.get() == nullptr; }, 30000));

        const auto texts = log.texts();
        EXPECT_TRUE (texts.contains ("File drop to rozo osc_1_or_2=1 " + wav.getFullPathName() + ", "
                                     + second.getFullPathName()))
            << texts.joinIntoString ("\n");
        EXPECT_TRUE (texts.contains (decompose_line));
        // The drop line names both files, so the second path alone proves nothing; it is the text
        // "file=" in front of it that would show a second run.
        EXPECT_FALSE (texts.joinIntoString ("\n").contains ("file=" + second.getFullPathName()));
    }

    // A file that goes before the run starts ends the run without a window or a message.
    {
        const auto doomed = folder.file ("doomed.wav");
        ASSERT_TRUE (doomed.replaceWithText ("x"));
        TheLog::log_static_msg ("drop probe doomed");
        test::LogCapture log;
        editor.messages.clear();
        // The file still exists when it is dropped and is deleted before the message loop turns,
        // so it vanishes exactly between scheduling and start.
        zone->on_files_dropped ({ doomed.getFullPathName() }, false);
        ASSERT_TRUE (doomed.deleteFile());
        const auto decompose_line = "OscUix::decompose for osc1_or_2=1 file=" + doomed.getFullPathName();
        ASSERT_TRUE (test::run_message_loop_until ([&] { return log.texts().contains (decompose_line); }));
        // The log line marks the start only. A window or message that came a little later would be
        // missed without this extra time, since the checks below look for something that must not
        // happen.
        test::run_message_loop_for (50);
        EXPECT_EQ (page->_job.get(), nullptr);
        EXPECT_TRUE (editor.messages.isEmpty());
    }

    // A right click on the zone opens the page menu at the pointer.
    page->menus.clear();
    // Sends the signal of the zone's observer directly, so no real mouse event is needed. The menu
    // is recorded before the call returns.
    zone->_observer._on_right_mouse_down.emit();
    ASSERT_EQ (page->menus.size(), 1u);
    EXPECT_EQ (texts_of (page->menus[0])[0], "RE-SYN CLASSIC ...");
    EXPECT_EQ (page->columns[0], 1);
}

// ---- Value menus ------------------------------------------------------------------------------------

TEST_F (OscPageWindow, TheFmRatioMenuSetsNamedRatiosAsOneStepEach)
{
    auto* ratio = widget<LabeledSlider> ("osc1_p5");
    ASSERT_NE (ratio, nullptr);
    ratio->_observer._on_right_mouse_down.emit();
    ASSERT_EQ (page->menus.size(), 1u);
    const auto menu = page->menus[0];
    // The sixteen entries are eight positive ratios followed by their eight negatives in the same
    // order. With the two columns asked for below, that makes eight rows with a ratio and its
    // negative side by side.
    EXPECT_EQ (texts_of (menu), juce::StringArray ({ "1/3", "1/2", "2/3", "1", "2", "2.5", "3", "4", "-1/3", "-1/2",
                                                    "-2/3", "-1", "-2", "-2.5", "-3", "-4" }));
    EXPECT_EQ (page->columns[0], 2);

    auto p5 = param ("osc1_p5");
    struct Case
    {
        const char* label;
        float ranged;
    };
    // Covers a fraction, a negative value and an end of the list. The small tolerance allows for
    // rounding when a ratio is turned into the parameter's 0 to 1 form and back; 2/3 has no exact
    // float in the first place.
    for (const auto& c : { Case { "2/3", 2.0f / 3.0f }, Case { "-2.5", -2.5f }, Case { "4", 4.0f } })
    {
        pick (menu, c.label);
        EXPECT_NEAR (p5->value->get_ranged_value(), c.ranged, 1e-4f) << c.label;
        EXPECT_EQ (undo().getUndoDescription(), "Set value for param " + p5->description.short_name) << c.label;
    }
}

// Checks the stored state and the model's live set side by side after each pick, so a change that
// reached just one of them would show.
TEST_F (OscPageWindow, AReferencePitchRetunesTheStoredSetAsOneNamedStep)
{
    auto* fork = widget<Layoutable> ("fork1");
    ASSERT_NE (fork, nullptr);
    fork->_observer._on_mouse_down.emit();
    // Unlike the menu on the ratio dial, this one is not expected at once after the mouse signal,
    // so the test lets the message loop run until it was recorded.
    ASSERT_TRUE (test::run_message_loop_until ([this] { return ! page->menus.empty(); }));
    const auto menu = page->menus[0];
    EXPECT_EQ (texts_of (menu), juce::StringArray ({ "C", "C#/Db", "D", "D#/Eb", "E", "F", "F#Gb", "G", "G#/Ab", "A",
                                                    "A#/Bb", "B" }));
    EXPECT_EQ (page->columns[0], 1);

    const auto before = stored_set();
    ASSERT_NE (before, nullptr);

    struct Case
    {
        const char* label;
        float hz;
    };
    for (const auto& c : { Case { "F#Gb", 369.99f }, Case { "C", 261.63f }, Case { "B", 493.88f } })
    {
        SCOPED_TRACE (c.label);
        pick (menu, c.label);
        const auto after = stored_set();
        ASSERT_NE (after, nullptr);
        // An exact comparison works because the expected value takes the same way as the stored
        // one, from float to double. For "F#Gb" that is 369.99f widened to about 369.98999, which
        // is not equal to the double literal 369.99.
        EXPECT_EQ (after->pitch, double (c.hz));
        EXPECT_EQ (model()._nmf_set_1->pitch, double (c.hz));
        EXPECT_EQ (undo().getUndoDescription(), juce::String ("Change reference pitch for osc 1 to ") + c.label);

        // Only the pitch changes.
        EXPECT_EQ (after->duration, before->duration);
        EXPECT_EQ (after->name, before->name);
        EXPECT_EQ (after->envelopes[0]->values, before->envelopes[0]->values);
    }

    // Three picks made three steps, so three undos have to lead back through 261.63 and 369.99 to
    // the pitch the set had at the start.
    for (int i = 0; i < 3; ++i)
        undo_last();
    EXPECT_EQ (stored_set()->pitch, before->pitch);

    // A set with grains is re-tuned in both parts.
    ASSERT_TRUE (store_sample (test::synthetic_set (true), "grains.wav"));
    // The menu was recorded before this set was stored. Its action therefore has to read the
    // stored set at the moment of the pick; one that had kept the set from when the menu opened
    // would write back a sample without grains.
    pick (menu, "A");
    const auto tuned = stored_set();
    ASSERT_TRUE (tuned != nullptr && tuned->grain_set != nullptr);
    EXPECT_EQ (tuned->pitch, 440.0);
    EXPECT_EQ (tuned->grain_set->pitch, 440.0);
}

TEST_F (OscPageWindow, AReferencePitchWithoutAStoredSetTunesThePlaceholder)
{
    // A ValueTree is a handle to shared data, so this local variable also sees the property come
    // back after the page has written it. The removal makes no undo step.
    auto tree = model()._plugin_state->get_value_tree();
    tree.removeProperty ("NMFSET_1", nullptr);
    ASSERT_FALSE (tree.hasProperty ("NMFSET_1"));

    page->set_reference_pitch (1, "A", 440.0f);

    ASSERT_TRUE (tree.hasProperty ("NMFSET_1"));
    const auto stored = stored_set();
    // A placeholder built fresh for comparison. Equal name and duration show that the page took
    // the placeholder as its base, with the pitch as the value that was set.
    const NMFSet placeholder (true);
    ASSERT_NE (stored, nullptr);
    EXPECT_EQ (stored->pitch, 440.0);
    EXPECT_EQ (stored->name, placeholder.name);
    EXPECT_EQ (stored->duration, placeholder.duration);
    EXPECT_EQ (undo().getUndoDescription(), "Change reference pitch for osc 1 to A");
}

// ---- The page menu ----------------------------------------------------------------------------------

TEST_F (OscPageWindow, ThePageMenuListsTheLfosInStripOrder)
{
    auto& strip = *model()._mod_strip_state;
    // The ASSERT inside the loop also ends it: without it, a strip that refuses a further LFO
    // would keep the loop going for ever. At least one pass may be unneeded, as an instance can
    // already have LFOs.
    while (model().get_all_active_lfo_vts().size() < 3)
        ASSERT_TRUE (strip.user_action_append_mod_src (ID::CFO_TYPE_ID.toString()).isValid());

    // Strip order 1, 3, 2.
    auto tree = strip.get_value_tree();
    auto lfos = model().get_all_active_lfo_vts();
    ASSERT_EQ (lfos.size(), 3);
    // Numbers the LFOs 1 to 3 by hand so the expected texts are known. The array holds handles, so
    // setting the property on an element changes the node in the strip itself.
    for (int n = 1; n <= 3; ++n)
        lfos[n - 1].setProperty (ID::MOD_SRC_INDEX, n, nullptr);
    // Moves the LFO numbered 3 to the place of the one numbered 2, which shifts down by one. The
    // order 1, 2, 3 becomes 1, 3, 2, and number and position no longer agree, so the menu has to
    // follow the position while it prints the number.
    tree.moveChild (tree.indexOf (lfos[2]), tree.indexOf (lfos[1]), nullptr);

    const auto menu = page->make_page_menu (1);
    EXPECT_EQ (texts_of (menu), juce::StringArray ({ "RE-SYN CLASSIC ...", "RE-SYN V2 ...", "LFO", "SET AND USE LFO 1",
                                                    "SET AND USE LFO 3", "SET AND USE LFO 2", "TRANSFORMERS", "RESET",
                                                    "REMOVE ALL MODS" }));

    // Without LFOs the header stands alone.
    for (const auto& lfo : model().get_all_active_lfo_vts())
        tree.removeChild (lfo, nullptr);
    // The menu is built anew at each call, so it reflects the strip as it is now and not as it was
    // for the menu above.
    EXPECT_EQ (texts_of (page->make_page_menu (1)),
               juce::StringArray ({ "RE-SYN CLASSIC ...", "RE-SYN V2 ...", "LFO", "TRANSFORMERS", "RESET", "REMOVE ALL MODS" }));
}

// The modulation on the parameter outside the cockpit is the counter-check: the removal has to
// leave it alone, so a version that clears everything from the source would fail.
TEST_F (OscPageWindow, TheTransformersAreResetOrUnmodulatedAsOneStep)
{
    auto& registry = *model()._modulation_registry;
    const auto lfos = model().get_all_active_lfo_vts();
    ASSERT_FALSE (lfos.isEmpty());
    const auto source = lfos[0][ID::OBJECT_ID].toString();

    // Three of the cockpit and one elsewhere.
    const juce::StringArray cockpit { "osc1_p0", "osc1_pos", "osc1_smooth" };
    const juce::String elsewhere = "master_gain";
    for (const auto& id : cockpit)
        registry.user_action_create_modulation (source, id, 0.5f, true);
    registry.user_action_create_modulation (source, elsewhere, 0.5f, true);
    for (const auto& id : cockpit)
        ASSERT_NE (registry.get_modulation (source, id), nullptr) << id;

    pick (page->make_page_menu (1), "REMOVE ALL MODS");
    EXPECT_EQ (undo().getUndoDescription(), "Remove Cockpit-modulations for Cockpit 1");
    for (const auto& id : cockpit)
        EXPECT_EQ (registry.get_modulation (source, id), nullptr) << id;
    EXPECT_NE (registry.get_modulation (source, elsewhere), nullptr);

    // One undo has to bring back all three modulations, which shows that the removal was grouped
    // into a single step.
    undo_last();
    for (const auto& id : cockpit)
        EXPECT_NE (registry.get_modulation (source, id), nullptr) << id;

    // The reset is the model's step over the same parameters.
    auto p0 = param ("osc1_p0");
    // Moves the value to the end of the range farther from its default, so the reset has something
    // visible to do. A default of 0.3 gives 1.0, a default of 0.8 gives 0.0; the distance is at
    // least one half.
    p0->value->set_value_01_wo_um (p0->value->get_default_value_01() > 0.5f ? 0.0f : 1.0f);
    test::LogCapture log;
    pick (page->make_page_menu (1), "RESET");
    EXPECT_EQ (undo().getUndoDescription(), "Reset cockpit for OSC 1");
    EXPECT_FLOAT_EQ (p0->value->get_value_01(), p0->value->get_default_value_01());
    EXPECT_TRUE (log.texts().contains ("OscUix - reset transformers")) << log.texts().joinIntoString ("\n");
}

// ---- The resynthesis run ----------------------------------------------------------------------------

/** A sine of `seconds` at 44.1 kHz, as a WAV file in the folder. */
juce::File write_tone (const test::TempFolder& folder, const juce::String& name, double seconds)
{
    // The sample count is the length times the rate, so 0.25 seconds give 11025 samples. The
    // lambda computes each sample from its index i, at half of full scale. The name may contain a
    // subfolder, which the caller creates beforehand.
    return test::write_wav (folder.file (name), 1, int (seconds * 44100.0), 44100.0, [] (int, int i) {
        return float (0.5 * std::sin (juce::MathConstants<double>::twoPi * 220.0 * i / 44100.0));
    });
}

/** The "CANCEL" button of a run's window. */
juce::Button* cancel_button_of (DecomposerWidget& job)
{
    // Searches the direct children of the window by the button's text, so it depends on that exact
    // label. The pointer belongs to the window and is gone with it; null means there is no such
    // button.
    for (auto* child : job.getAlertWindow()->getChildren())
        if (auto* button = dynamic_cast<juce::TextButton*> (child); button != nullptr && button->getButtonText() == "CANCEL")
            return button;
    return nullptr;
}

/** The page's runs on short WAV files in the test's folder. */
class OscRunWindow : public OscPageWindow
{
protected:
    /** Waits for the run the page has scheduled: its window comes and goes, then the result, if
        any, arrives by two posts. */
    void wait_for_run()
    {
        // The bound only ends a hung run; a loaded machine may take seconds to start one.
        ASSERT_TRUE (test::run_message_loop_until ([this] { return page->_job.get() != nullptr; }, 30000));
        // The two waits need this order. Before the scheduled run starts the job is null as well,
        // so waiting for null alone would return at once, with nothing done yet.
        ASSERT_TRUE (test::run_message_loop_until ([this] { return page->_job.get() == nullptr; }, 60000));
        test::run_message_loop_for (50);
    }

    /** Waits until the voices play a sample of that length. */
    bool wait_for_sample_length (double seconds)
    {
        // Polls, because the voices may take over a sample later than the state stores it. The
        // tiny tolerance covers rounding in the length, and no more than that: two samples of
        // nearly equal length would still be told apart.
        return test::run_message_loop_until (
            [&] { return std::abs (model()._synth->get_length_in_s (1) - seconds) < 1e-9; });
    }

    // Gives the value in the parameter's own range, such as a tempo, where get_value_01 gives the
    // position between 0 and 1.
    float ranged (const juce::String& id) { return param (id)->value->get_ranged_value(); }

    /** The LFO entries of the strip, three of them. */
    juce::Array<juce::ValueTree> three_lfos()
    {
        // Adds LFOs until there are three. ASSERT cannot be used in a function that returns a
        // value, so a refused LFO breaks the loop and the list comes back shorter; that is why
        // callers check its size first.
        auto& strip = *model()._mod_strip_state;
        while (model().get_all_active_lfo_vts().size() < 3)
            if (! strip.user_action_append_mod_src (ID::CFO_TYPE_ID.toString()).isValid())
                break;
        return model().get_all_active_lfo_vts();
    }

    test::TempFolder folder;
};

TEST_F (OscRunWindow, TheChooserRunsAnAudioFileAndRemembersTheFolderOfAnyFile)
{
    test::FileChooserStandIn chooser;
    auto& settings = editor.instance.processor->_settings;

    struct Case
    {
        const char* name;
        bool is_audio;
        const char* refusal;
    };
    // One file that runs, one refused for its format and one that is never written. In all three
    // cases the folder has to be remembered, whatever became of the file.
    const Case cases[] = { { "TONE.WAV", true, "" },
                           { "clip.aifc", false, "The audio format is not supported." },
                           { "gone.wav", false, "Can't use the sample \"gone.wav\": the file is missing" } };

    // Holds the folder the next request has to start in. At first it is whatever the page reports;
    // after each case it becomes that case's subfolder, so the cases form a chain and their order
    // counts.
    auto start = page->import_start_folder();
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto sub = folder.file (c.name + juce::String ("_dir"));
        ASSERT_TRUE (sub.createDirectory());
        const auto file = sub.getChildFile (c.name);
        if (c.is_audio)
            write_tone (folder, juce::String (c.name) + "_dir/" + c.name, 0.25);
        else if (! juce::String (c.name).startsWith ("gone"))
            ASSERT_TRUE (file.replaceWithText ("x"));
        editor.messages.clear();

        chooser.answer_with (file);
        pick (page->make_page_menu (1), "RE-SYN CLASSIC ...");
        // The loop variable is a reference into the array, so the pointer difference is the index
        // of the case. For the first case it is 0 and exactly one request is expected, for the
        // third it is 2 and three are.
        ASSERT_EQ (chooser.requests.size(), size_t (&c - cases + 1));
        const auto& request = chooser.requests.back();
        EXPECT_EQ (request.title, "Choose audio source for the rozo ...");
        EXPECT_EQ (request.patterns, "*");
        EXPECT_EQ (request.start, start);
        start = sub;

        if (c.is_audio)
        {
            wait_for_run();
            // A good run may still show messages, but none of them may be an error.
            for (const auto& message : editor.messages)
                EXPECT_FALSE (message.is_error) << message.text;
        }
        else
        {
            const auto told = [this, &c] {
                for (const auto& message : editor.messages)
                    if (message.is_error && message.text == c.refusal)
                        return true;
                return false;
            };
            EXPECT_TRUE (test::run_message_loop_until (told));
            ASSERT_TRUE (test::run_message_loop_until ([&] { return chooser.answered (size_t (&c - cases + 1)); }));
            EXPECT_EQ (page->_job.get(), nullptr);
        }
        EXPECT_EQ (settings.get_text (ID::LAST_AUDIO_IMPORT_DIR), sub.getFullPathName());
        EXPECT_EQ (page->import_start_folder(), sub);
    }

    // A cancel changes nothing, not even the folder.
    const auto undo_steps = undo().getUndoDescriptions();
    // The fourth request, after the three of the loop. The folder must still be that of the last
    // case, and the list of undo steps must be the same as before.
    chooser.cancel();
    pick (page->make_page_menu (1), "RE-SYN V2 ...");
    ASSERT_TRUE (test::run_message_loop_until ([&] { return chooser.answered (std::size (cases) + 1); }));
    EXPECT_EQ (page->_job.get(), nullptr);
    EXPECT_EQ (settings.get_text (ID::LAST_AUDIO_IMPORT_DIR), folder.file ("gone.wav_dir").getFullPathName());
    EXPECT_EQ (undo().getUndoDescriptions(), undo_steps);
}

TEST_F (OscRunWindow, AFolderThatWentStartsTheChooserInTheFactorySamples)
{
    auto& settings = editor.instance.processor->_settings;
    const auto samples = TheVST::get_plugin_factory_dir().getChildFile ("SAMPLES");
    const auto kept = folder.file ("kept");
    ASSERT_TRUE (kept.createDirectory());

    struct Case
    {
        const char* what;
        juce::String stored;
        juce::File start;
    };
    // Of these five, only a folder that exists is used as it is. A path that is gone, one that
    // names a file, an empty text and a relative path all lead to the same fallback.
    const Case cases[] = {
        { "a folder", kept.getFullPathName(), kept },
        { "a deleted folder", folder.file ("deleted").getFullPathName(), samples },
        { "a file", write_tone (folder, "a.wav", 0.1).getFullPathName(), samples },
        { "empty", "", samples },
        { "not a path", "relative/dir", samples },
    };
    test::FileChooserStandIn chooser;
    for (const auto& c : cases)
    {
        // Written straight into the settings, past the chooser, to bring in values that a pick
        // would not leave there.
        settings.setValue (ID::LAST_AUDIO_IMPORT_DIR.toString(), c.stored);
        EXPECT_EQ (page->import_start_folder(), c.start) << c.what;
        pick (page->make_page_menu (1), "RE-SYN V2 ...");
        // The request has to carry the same folder as the function call above, which shows that
        // the menu entry really uses it.
        EXPECT_EQ (chooser.requests.back().start, c.start) << c.what;
    }
    // The cancels are handled before the page goes.
    ASSERT_TRUE (test::run_message_loop_until ([&] { return chooser.answered (std::size (cases)); }));
}

TEST_F (OscRunWindow, ASuccessfulRunIsOneStepThatUndoTakesBackWhole)
{
    for (const bool use_v2 : { false, true })
    {
        SCOPED_TRACE (use_v2 ? "with grains" : "classic");
        const auto file = write_tone (folder, use_v2 ? "grains.wav" : "classic.wav", 0.3);
        // The stored sample is compared as JSON text, which takes in all its stored values at once
        // and not just a name or a length.
        const auto stored_before = juce::JSON::toString (model()._plugin_state->get_sample_1(), true);
        const auto steps_before = undo().getUndoDescriptions();
        // Switches the oscillator off so that the run has to switch it on. The count below allows
        // for a single new step in all, so this line must not make one, and the switch and the new
        // sample must share theirs.
        param ("osc1_active")->value->set_value_01_wo_um (0.0f);

        page->decompose (file, 1, use_v2);
        wait_for_run();

        const auto steps = undo().getUndoDescriptions();
        ASSERT_EQ (steps.size(), steps_before.size() + 1) << steps.joinIntoString (" | ");
        EXPECT_EQ (undo().getUndoDescription(), "re-synthesis");
        const auto set = stored_set();
        ASSERT_NE (set, nullptr);
        EXPECT_TRUE (set->is_valid());
        // The grain set exists exactly for a run with use_v2. The expected playing length in that
        // case is the grain set's duration, otherwise the duration of the set itself.
        EXPECT_EQ (set->grain_set != nullptr, use_v2);
        EXPECT_FLOAT_EQ (param ("osc1_active")->value->get_value_01(), 1.0f);

        // The voices get the new sample, and the page shows it.
        ASSERT_TRUE (wait_for_sample_length (use_v2 ? set->grain_set->duration : set->duration));
        ASSERT_TRUE (test::run_message_loop_until (
            [&] { return widget<RozoDisplay> ("osc1_rozo")->_info->name == set->name; }));
        EXPECT_EQ (ring_colour(), use_v2 ? "pos_bar_v2" : "rozo_pos_ring_clr");

        undo_last();
        // The whole text has to match the one from before the run. In the second pass that is the
        // result of the first, since the first pass ends with a redo.
        EXPECT_EQ (juce::JSON::toString (model()._plugin_state->get_sample_1(), true), stored_before);
        EXPECT_FLOAT_EQ (param ("osc1_active")->value->get_value_01(), 0.0f);
        EXPECT_EQ (undo().getUndoDescriptions().size(), steps_before.size());
        // Shows that the step can also be replayed. The redo leaves the classic sample in place,
        // from which the pass with grains then starts.
        ASSERT_TRUE (undo().redo());
        EXPECT_FLOAT_EQ (param ("osc1_active")->value->get_value_01(), 1.0f);
    }
}

TEST_F (OscRunWindow, ADroppedFileWithoutAudioSaysWhyAndLeavesTheOscillatorAsItWas)
{
    // A sample the oscillator plays, then files with an audio extension and no audio in them.
    page->decompose (write_tone (folder, "kept.wav", 0.25), 1, false);
    wait_for_run();
    ASSERT_NE (model()._nmf_set_1, nullptr);
    // Kept as a pointer: after each failed drop the model must still hold this very set, not one
    // that merely has equal content.
    const auto set_before = model()._nmf_set_1;
    const auto stored_before = juce::JSON::toString (model()._plugin_state->get_sample_1(), true);
    const auto steps_before = undo().getUndoDescriptions();

    juce::MemoryBlock noise (4096);
    // The fixed seed gives the same 4096 bytes on each run, so the outcome of the noise case does
    // not change from one run to the next.
    juce::Random random (7);
    for (size_t i = 0; i < noise.getSize(); ++i)
        noise[i] = char (random.nextInt (256));

    auto* zone = widget<File2DropLayout> ("osc1_layout");
    ASSERT_NE (zone, nullptr);
    struct Case
    {
        const char* name;
        std::function<void (const juce::File&)> write;
        const char* shown;
    };
    // All three names have an extension the drop zone lets through, so the refusal has to come
    // from the run that opens the file. An empty file gets its own wording, the other two share
    // one.
    const Case cases[] = {
        { "empty.wav", [] (const juce::File& f) { f.create(); }, "Can't use the sample \"empty.wav\": the file is empty" },
        { "words.aiff", [] (const juce::File& f) { f.replaceWithText ("only some words"); },
          "Can't use the sample \"words.aiff\": not an audio file this plug-in can read" },
        { "noise.wav", [&] (const juce::File& f) { f.replaceWithData (noise.getData(), noise.getSize()); },
          "Can't use the sample \"noise.wav\": not an audio file this plug-in can read" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto file = folder.file (c.name);
        c.write (file);
        editor.messages.clear();
        test::LogCapture log;

        zone->on_files_dropped ({ file.getFullPathName() }, false);

        const auto told = [this] { return ! editor.messages.isEmpty(); };
        // The message is waited for first and the end of the job after it, so the checks below
        // find both settled.
        ASSERT_TRUE (test::run_message_loop_until (told, 30000));
        ASSERT_TRUE (test::run_message_loop_until ([this] { return page->_job.get() == nullptr; }, 30000));
        EXPECT_EQ (editor.messages.getLast().text, c.shown);
        EXPECT_TRUE (editor.messages.getLast().is_error);
        // The user's message carries just the file name, so the full path has to be found in the
        // log.
        EXPECT_TRUE (log.texts().joinIntoString ("\n").contains (file.getFullPathName()));
        EXPECT_EQ (model()._nmf_set_1, set_before);
        EXPECT_EQ (juce::JSON::toString (model()._plugin_state->get_sample_1(), true), stored_before);
        EXPECT_EQ (undo().getUndoDescriptions(), steps_before);
    }
}

TEST_F (OscRunWindow, CancellingLeavesSoundStateAndHistoryAsTheyWere)
{
    // Long enough that the decomposition still runs when the button is pressed, even on an idle
    // machine (ten seconds of tone decompose in a few tenths of a second there).
    const auto file = write_tone (folder, "long.wav", 60.0);
    const auto set_before = model()._nmf_set_1;
    const auto stored_before = juce::JSON::toString (model()._plugin_state->get_sample_1(), true);
    const auto steps_before = undo().getUndoDescriptions();
    test::LogCapture log;

    page->decompose (file, 1, false);
    ASSERT_TRUE (test::run_message_loop_until ([this] { return page->_job.get() != nullptr; }));
    auto* job = page->_job.get();
    // The argument false asks whether the window is modal at all, even if another modal component
    // lies in front of it.
    EXPECT_TRUE (job->getAlertWindow()->isCurrentlyModal (false));
    EXPECT_TRUE (editor.editor->isCurrentlyBlockedByAnotherModalComponent())
        << "the editor takes no input while the window shows";
    EXPECT_TRUE (job->isThreadRunning());

    // Coloured for a classic run, beside the editor's oscillator.
    const auto& look = juce::LookAndFeel::getDefaultLookAndFeel();
    // The button and progress colours are expected in the default look, which the whole program
    // shares, while the background is a colour of the window itself.
    const auto& colours = ColourRegistry::the_registry();
    EXPECT_EQ (look.findColour (juce::ProgressBar::foregroundColourId), colours._get_clr ("decomp_progress"));
    EXPECT_EQ (look.findColour (juce::TextButton::textColourOffId), colours._get_clr ("decomp_cancel"));
    EXPECT_EQ (job->getAlertWindow()->findColour (juce::AlertWindow::backgroundColourId), colours._get_clr ("panel_back_clr"));
    const auto editor_area = editor.editor->getScreenBounds();
    // The window sits 15 percent of the editor's height below the editor's top edge, cut to whole
    // pixels. With the top at 100 and a height of 610 that is 100 + int (91.5) = 191.
    EXPECT_EQ (job->getAlertWindow()->getY(), editor_area.getY() + int (0.15 * editor_area.getHeight()));

    auto* cancel = cancel_button_of (*job);
    ASSERT_NE (cancel, nullptr);
    EXPECT_TRUE (cancel->isConnectedOnLeft() && cancel->isConnectedOnRight());
    // The click is posted, not carried out here, so the job still exists after this line and the
    // message loop has to run before the cancel takes effect.
    cancel->triggerClick();
    ASSERT_TRUE (test::run_message_loop_until ([this] { return page->_job.get() == nullptr; }));
    // Time for a late result to arrive. The checks below prove that nothing was stored, which says
    // little if they are made too early.
    test::run_message_loop_for (100);

    EXPECT_EQ (model()._nmf_set_1, set_before);
    EXPECT_EQ (juce::JSON::toString (model()._plugin_state->get_sample_1(), true), stored_before);
    EXPECT_EQ (undo().getUndoDescriptions(), steps_before);
    EXPECT_FALSE (editor.editor->isCurrentlyBlockedByAnotherModalComponent());
    EXPECT_TRUE (log.texts().contains ("Re-synthesize thread was aborted.")) << log.texts().joinIntoString ("\n");
}

TEST_F (OscRunWindow, AnEditorOrInstanceClosedMidRunStoresNothing)
{
    // The editor goes while the job runs: its result reaches no page. Long enough that the run
    // is still going when the page is first looked at, even on an idle machine.
    const auto file = write_tone (folder, "short.wav", 2.0);
    const auto stored_before = juce::JSON::toString (model()._plugin_state->get_sample_1(), true);
    const auto steps_before = undo().getUndoDescriptions();

    page->decompose (file, 1, true);
    ASSERT_TRUE (test::run_message_loop_until ([this] { return page->_job.get() != nullptr; }));
    // A weak reference of the test's own, because the page that holds the other one is destroyed
    // with the editor. It turns null once the job is deleted, which is how the test can follow the
    // run without a page.
    juce::WeakReference<DecomposerWidget> job = page->_job;
    editor.close();
    page = nullptr;
    // The job is still expected to finish and to delete itself after the editor is gone; what must
    // not happen is that its result gets into the state or the history.
    ASSERT_TRUE (test::run_message_loop_until ([&] { return job.get() == nullptr; }, 60000));
    test::run_message_loop_for (100);
    EXPECT_EQ (juce::JSON::toString (model()._plugin_state->get_sample_1(), true), stored_before);
    EXPECT_EQ (undo().getUndoDescriptions(), steps_before);

    // The instance goes while a long job runs: tear-down stops the worker.
    ASSERT_TRUE (open());
    page->decompose (write_tone (folder, "long.wav", 10.0), 1, false);
    ASSERT_TRUE (test::run_message_loop_until ([this] { return page->_job.get() != nullptr; }));
    job = page->_job;
    editor.close();
    // The editor is closed before this line, since a JUCE processor must not be destroyed while
    // its editor still exists. From here on the test looks at nothing but the weak reference.
    editor.instance.processor.reset();
    test::run_message_loop_for (200);
    EXPECT_EQ (job.get(), nullptr);
}

TEST_F (OscRunWindow, TheFirstLfoBoundToTheOldSampleFollowsTheNewOne)
{
    const auto lfos = three_lfos();
    ASSERT_EQ (lfos.size(), 3);
    auto& registry = *model()._modulation_registry;

    const double old_length = model()._synth->get_length_in_s (1);
    // The fit is a pair: first is the rate, second the tempo in bpm. An LFO counts as bound to the
    // sample when its two parameters match this pair.
    const auto old_fit = model().compute_rate_and_bpm_for_sample_duration (old_length);
    ASSERT_GT (old_fit.first, 0.0);

    // In strip order: the first changed by hand after it was bound, the second and third bound.
    struct Lfo
    {
        int n;
        float bpm;
        float rate;
    };
    std::vector<Lfo> before;
    for (int k = 0; k < 3; ++k)
    {
        const int n = lfos[k][ID::MOD_SRC_INDEX];
        const auto prefix = "cfo" + juce::String (n);
        // Half as much again puts the first LFO off the fit: if the fitted rate were 2, it would
        // get 3 while the other two get 2. It comes first in the strip, so the page has to pass
        // over it and not just take the first LFO it meets.
        const float rate = k == 0 ? float (old_fit.first * 1.5) : float (old_fit.first);
        param (prefix + "_BPM")->value->set_value_01_wo_um (param (prefix + "_BPM")->value->convert_to_01 (float (old_fit.second)));
        param (prefix + "_RATE")->value->set_value_01_wo_um (param (prefix + "_RATE")->value->convert_to_01 (rate));
        registry.user_action_create_modulation (lfos[k][ID::OBJECT_ID].toString(), "osc1_pos", 1.0f, true);
        // The values are read back and not taken from the fit, because the way through the 0 to 1
        // form can change them slightly. The exact comparisons further down rely on this.
        before.push_back ({ n, ranged (prefix + "_BPM"), ranged (prefix + "_RATE") });
    }

    test::LogCapture log;
    page->decompose (write_tone (folder, "new.wav", 0.3), 1, false);
    wait_for_run();
    ASSERT_EQ (undo().getUndoDescription(), "re-synthesis");

    const auto new_fit = model().compute_rate_and_bpm_for_sample_duration (stored_set()->duration);
    // If both samples led to the same fit, an LFO that was adjusted could not be told from one
    // that was left alone, so the test stops here in that case.
    ASSERT_TRUE (std::abs (new_fit.first - old_fit.first) > 0.001 || std::abs (new_fit.second - old_fit.second) > 0.001)
        << "the new sample needs another fit";

    const auto bpm_of = [&] (int n) { return ranged ("cfo" + juce::String (n) + "_BPM"); };
    const auto rate_of = [&] (int n) { return ranged ("cfo" + juce::String (n) + "_RATE"); };
    // The first LFO keeps its own rate, and the second follows the new sample. The third was bound
    // just as well but stays, since the adjustment ends with the first match.
    EXPECT_EQ (bpm_of (before[0].n), before[0].bpm);
    EXPECT_EQ (rate_of (before[0].n), before[0].rate);
    EXPECT_NEAR (bpm_of (before[1].n), new_fit.second, 1e-3);
    EXPECT_NEAR (rate_of (before[1].n), new_fit.first, 1e-4);
    EXPECT_EQ (bpm_of (before[2].n), before[2].bpm);
    EXPECT_EQ (rate_of (before[2].n), before[2].rate);

    const auto texts = log.texts();
    EXPECT_TRUE (texts.contains ("Auto adjusted LFO rate and bpm for lfo " + juce::String (before[1].n)))
        << texts.joinIntoString ("\n");
    EXPECT_TRUE (texts.joinIntoString ("\n").contains ("ignored: crt_bpm="));

    // The adjustment belongs to the same step as the new sample, so a single undo has to restore
    // the LFO values too.
    undo_last();
    for (const auto& lfo : before)
    {
        EXPECT_EQ (bpm_of (lfo.n), lfo.bpm) << lfo.n;
        EXPECT_EQ (rate_of (lfo.n), lfo.rate) << lfo.n;
    }
}

// ---- Set and use LFO --------------------------------------------------------------------------------

/** How many modulations aim at the destination, from any source. */
int modulations_of (const ModulationRegistry& registry, const juce::String& destination)
{
    // Walks the registry's whole map and skips entries without a modulation. The destination is
    // compared by its parameter id.
    int count = 0;
    for (auto it = registry._map.begin(); it != registry._map.end(); ++it)
        if (it.getValue() != nullptr && it.getValue()->destination_id == destination)
            ++count;
    return count;
}

TEST_F (OscRunWindow, SetAndUseLeavesOnlyThatLfoOnThePositionAndOneUndoRestoresAll)
{
    const auto lfos = three_lfos();
    ASSERT_GE (lfos.size(), 2);
    auto& registry = *model()._modulation_registry;
    auto& strip = *model()._mod_strip_state;

    // Takes the second LFO, so code that always used the first one of the strip would fail. The
    // first serves as the rival source on the position.
    const auto lfo = lfos[1];
    const int n = lfo[ID::MOD_SRC_INDEX];
    const auto source = lfo[ID::OBJECT_ID].toString();
    const auto other_lfo = lfos[0][ID::OBJECT_ID].toString();
    // A source of another kind: the first envelope of the strip.
    juce::String envelope;
    // Keeps the first child that is in the strip and not an LFO; once an id is found, the isEmpty
    // test lets no later child replace it.
    for (const auto& child : strip.get_value_tree())
        if (envelope.isEmpty() && ! child.hasType (ID::CFO_TYPE_ID) && strip.appears_in_strip (child))
            envelope = child[ID::OBJECT_ID].toString();
    ASSERT_TRUE (envelope.isNotEmpty());
    const auto prefix = "cfo" + juce::String (n);

    // Everything the step touches set apart from what it will write.
    registry.user_action_create_modulation (envelope, "osc1_pos", 0.3f, true);
    registry.user_action_create_modulation (other_lfo, "osc1_pos", -0.4f, true);
    registry.user_action_create_modulation (source, "osc1_pos", 0.2f, true);
    registry.user_action_create_modulation (source, "osc1_p0", 0.6f, true);
    // Bipolar and poly are set opposite to what the step writes, 1 against 0 and 0 against 1, and
    // rate and tempo are moved to 0.9, so that a parameter the step forgets would be noticed.
    param (prefix + "_BIPOLAR")->value->set_value_01_wo_um (1.0f);
    param (prefix + "_POLY")->value->set_value_01_wo_um (0.0f);
    param (prefix + "_SYNC")->value->set_value_01_wo_um (0.0f);
    param (prefix + "_RATE")->value->set_value_01_wo_um (0.9f);
    param (prefix + "_BPM")->value->set_value_01_wo_um (0.9f);
    const juce::StringArray lfo_params { "_BIPOLAR", "_POLY", "_SYNC", "_RATE", "_BPM" };
    juce::Array<float> values_before;
    for (const auto& p : lfo_params)
        values_before.add (param (prefix + p)->value->get_value_01());
    const auto steps_before = undo().getUndoDescriptions();

    pick (page->make_page_menu (1), "SET AND USE LFO " + juce::String (n));

    EXPECT_EQ (undo().getUndoDescription(), "Set and use LFO " + juce::String (n) + " for Rozo 1");
    EXPECT_EQ (undo().getUndoDescriptions().size(), steps_before.size() + 1);
    // Three sources aimed at the position, the chosen LFO among them with a depth of 0.2. One is
    // left, and its depth has to be 1.0, so the old modulation does not simply stay as it was.
    EXPECT_EQ (modulations_of (registry, "osc1_pos"), 1);
    auto modulation = registry.get_modulation (source, "osc1_pos");
    ASSERT_NE (modulation, nullptr);
    EXPECT_FLOAT_EQ (modulation->depth->get_ranged_value(), 1.0f);
    EXPECT_NE (registry.get_modulation (source, "osc1_p0"), nullptr) << "other destinations keep theirs";
    EXPECT_FLOAT_EQ (param (prefix + "_BIPOLAR")->value->get_value_01(), 0.0f);
    EXPECT_FLOAT_EQ (param (prefix + "_POLY")->value->get_value_01(), 1.0f);
    // The expected fit is computed from the sample length the voices report, so it holds for
    // whatever sample the set-up stored.
    const auto fit = model().compute_rate_and_bpm_for_sample_duration (model()._synth->get_length_in_s (1));
    EXPECT_NEAR (ranged (prefix + "_RATE"), fit.first, 1e-4);
    EXPECT_NEAR (ranged (prefix + "_BPM"), fit.second, 1e-3);

    // Shown: the LFO selected, the modulation tab, the position slider.
    EXPECT_EQ (strip._selected_mod_src_uuid.get(), source);
    EXPECT_EQ (model()._uix_state._main_tab_button._value, "mod_btn");
    auto* selected = editor.ui()->_selection_groups.get ("slider")->_the_selected.get();
    EXPECT_EQ (dynamic_cast<LabeledSlider*> (selected), widget<LabeledSlider> ("osc1_pos"));

    undo_last();
    EXPECT_EQ (undo().getUndoDescriptions(), steps_before);
    // The depths differ from source to source, 0.3, -0.4 and 0.2, so an undo that restored the
    // modulations with swapped or default depths would be caught.
    EXPECT_NEAR (registry.get_modulation (envelope, "osc1_pos")->depth->get_ranged_value(), 0.3f, 1e-6f);
    EXPECT_NEAR (registry.get_modulation (other_lfo, "osc1_pos")->depth->get_ranged_value(), -0.4f, 1e-6f);
    EXPECT_NEAR (registry.get_modulation (source, "osc1_pos")->depth->get_ranged_value(), 0.2f, 1e-6f);
    for (int i = 0; i < lfo_params.size(); ++i)
        EXPECT_FLOAT_EQ (param (prefix + lfo_params[i])->value->get_value_01(), values_before[i]) << lfo_params[i];
    EXPECT_EQ (strip._selected_mod_src_uuid.get(), source) << "the selection stays";
}

// The sync switch has to be on exactly when the fit returns the host's tempo unchanged, since an
// LFO that follows the host cannot run at another tempo.
TEST_F (OscRunWindow, SetAndUseSyncsExactlyWhenTheFitKeepsTheHostTempo)
{
    const auto lfos = three_lfos();
    ASSERT_FALSE (lfos.isEmpty());
    const int n = lfos[0][ID::MOD_SRC_INDEX];
    // The test changes the host tempo through this reference into the processor's playhead, and
    // sets it to 120 at the end.
    auto& bpm = editor.instance.processor->_playhead->_atomic_bpm;

    // A short sample at a slow host tempo needs a faster rate than the range has: the fit
    // doubles the tempo instead and the LFO runs free.
    auto set = test::synthetic_set (false);
    set->duration = 0.2;
    ASSERT_TRUE (store_sample (set, "short.wav"));
    ASSERT_TRUE (wait_for_sample_length (0.2));

    struct Case
    {
        double host_bpm;
        bool synced;
    };
    // At 120 bpm a beat lasts 0.5 seconds, which is 2.5 lengths of this sample; at 20 bpm it lasts
    // 3 seconds, or 15 lengths. The last case goes back to a tempo that fits, so the switch is
    // seen to go off and on again.
    for (const auto& c : { Case { 120.0, true }, Case { 20.0, false }, Case { 90.0, true } })
    {
        SCOPED_TRACE (c.host_bpm);
        bpm.store (c.host_bpm);
        const auto fit = model().compute_rate_and_bpm_for_sample_duration (0.2);
        // Checks the assumption of the case before the page is involved. If the fit itself behaved
        // differently, the test would stop here instead of blaming the page.
        ASSERT_EQ (fit.second == c.host_bpm, c.synced);

        page->set_and_use_lfo (1, lfos[0], n);
        EXPECT_FLOAT_EQ (param ("cfo" + juce::String (n) + "_SYNC")->value->get_value_01(), c.synced ? 1.0f : 0.0f);
        EXPECT_NEAR (ranged ("cfo" + juce::String (n) + "_BPM"), fit.second, 1e-3);
    }
    bpm.store (120.0);
}

// Clearing the position comes before the check of the LFO, so even a refused LFO leaves one
// undoable step behind: the modulations are gone and the tab has changed, while the LFO's settings
// are untouched.
TEST_F (OscRunWindow, SetAndUseWithAnUnusableLfoOnlyClearsThePosition)
{
    auto& registry = *model()._modulation_registry;
    const auto lfos = three_lfos();
    ASSERT_FALSE (lfos.isEmpty());
    const auto source = lfos[0][ID::OBJECT_ID].toString();

    // A deep copy, because a plain assignment would share the node and the index of the LFO in the
    // strip would become 0 as well.
    juce::ValueTree unnumbered (lfos[0].createCopy());
    unnumbered.setProperty (ID::MOD_SRC_INDEX, 0, nullptr);
    struct Case
    {
        const char* what;
        juce::ValueTree tree;
        int n;
        juce::String error;
    };
    const Case cases[] = {
        { "no tree", {}, 1, "Cant set lfo, as value tree is invalid" },
        { "not an LFO", juce::ValueTree ("ADSR"), 1, "Cant set LFO as passed ValueTree has invalid type" },
        { "no index", unnumbered, 0, "The LFO has not been fully created - this should not happen!" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        registry.user_action_create_modulation (source, "osc1_pos", 0.5f, true);
        const float poly_before = param ("cfo1_POLY")->value->get_value_01();
        test::LogCapture log;
        page->set_and_use_lfo (1, c.tree, c.n);

        EXPECT_EQ (modulations_of (registry, "osc1_pos"), 0);
        EXPECT_EQ (param ("cfo1_POLY")->value->get_value_01(), poly_before);
        EXPECT_TRUE (log.texts().joinIntoString ("\n").contains (c.error)) << log.texts().joinIntoString ("\n");
        EXPECT_EQ (model()._uix_state._main_tab_button._value, "mod_btn");
        undo_last();
        EXPECT_EQ (modulations_of (registry, "osc1_pos"), 1);
        // The undo brought the modulation back, so it is removed here to let the next case start
        // from none and count exactly one again.
        registry.user_action_remove_modulations_for_param ("osc1_pos");
    }
}

// ---- Responsiveness ---------------------------------------------------------------------------------

TEST_F (OscRunWindow, TheEditorKeepsAnsweringWhileALongSampleDecomposes)
{
    const auto file = write_tone (folder, "twenty seconds.wav", 20.0);
    // Starts the run directly, without the scheduling that decompose does, so the job is there as
    // soon as the call returns and needs no wait.
    page->run_decomposition (file, 1, true);
    auto* job = page->_job.get();
    ASSERT_NE (job, nullptr);
    ASSERT_TRUE (job->isThreadRunning());
    EXPECT_NE (job->getThreadId(), juce::MessageManager::getInstance()->getCurrentMessageThread());

    // Posted calls keep running while the worker works. The bound only catches a message thread
    // that waits for the job; how quickly it answers is measured in the benchmarks.
    constexpr juce::uint32 never_this_late_ms = 2000;
    juce::uint32 worst_ms = 0;
    int answered = 0;
    const auto started = juce::Time::getMillisecondCounter();
    // The comparison with the page's job comes first on purpose: once the job is deleted the
    // page's pointer is null, the condition ends there, and the old pointer is not used. Otherwise
    // the loop stops when the worker is done or after twenty answers.
    while (page->_job.get() == job && job->isThreadRunning() && answered < 20)
    {
        const auto posted = juce::Time::getMillisecondCounter();
        bool ran = false;
        // Timed from the post until the message thread runs the call. The flag is a local captured
        // by reference, and the wait that follows keeps it alive until the call has run.
        juce::MessageManager::callAsync ([&ran] { ran = true; });
        ASSERT_TRUE (test::run_message_loop_until ([&ran] { return ran; }, 30000));
        // The difference of two unsigned counters stays right even when the millisecond counter
        // wraps round in between.
        worst_ms = std::max (worst_ms, juce::Time::getMillisecondCounter() - posted);
        ++answered;
        test::run_message_loop_for (25);
    }
    // With fewer than five answers the worker would have been busy too briefly for the worst time
    // to say anything. Each round takes at least about 25 ms because of the pause at its end.
    EXPECT_GE (answered, 5) << "the job ended after " << (juce::Time::getMillisecondCounter() - started) << " ms";
    EXPECT_LT (worst_ms, never_this_late_ms);

    // The job may have ended by itself in the meantime, so the button is looked up only while
    // there is one. Cancelling keeps the test from sitting through the rest of the run, and the
    // final wait makes sure no job outlives the test.
    if (auto* cancel = page->_job.get() != nullptr ? cancel_button_of (*page->_job) : nullptr)
        cancel->triggerClick();
    ASSERT_TRUE (test::run_message_loop_until ([this] { return page->_job.get() == nullptr; }));
}

} // namespace osc_uix_test
} // namespace tlvn
