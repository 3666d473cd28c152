// The oscillator page on a real instance, in the product editor opened on a small layout that
// holds the page's widgets (the product script does not place them yet).

#include "core/the_log.h"
#include "modulation/mod_strip_state.h"
#include "modulation/modulation_registry.h"
#include "params/float_value.h"
#include "params/param_registry.h"
#include "params/plugin_param.h"
#include "resynth/nmf_set.h"
#include "resynth/playback_fixtures.h"
#include "state/ids.h"
#include "state/the_state.h"
#include "support/editor_fixture.h"
#include "support/log_capture.h"
#include "support/page_test_layout.h"
#include "the_editor/osc_uix.h"
#include "the_editor/the_ui.h"
#include "the_plugin/the_model.h"
#include "the_plugin/the_plugin_state.h"
#include "ui_kit/file_drop_layout.h"
#include "widgets/labeled_slider.h"
#include "widgets/rozo_display.h"
#include "widgets/rozo_pos_display.h"
#include "widgets/symbol_styles.h"

#include <gtest/gtest.h>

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
    // Built once and kept as a static, because the function hands out a pointer into the string's
    // own buffer. With a plain local string the pointer would dangle as soon as the function
    // returned.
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
    // The base destructor would unlink too late: by then the lists below are already gone.
    // Unlinking in this body, which runs first, means no signal can reach open_menu while the
    // probe is being taken apart.
    ~ProbeOscUix() override { unlink_from_all(); }

    // Keeps a copy of the menu, since the caller's may go out of scope after the call. A test
    // reads the entries with texts_of and runs one with pick, so no popup has to be shown or
    // clicked.
    void open_menu (juce::PopupMenu& menu, const juce::PopupMenu::Options& options) override
    {
        menus.push_back (menu);
        columns.push_back (options.getMinimumNumColumns());
    }

    // Each opened menu adds one entry here and its minimum column count to the list below, in the
    // order of opening.
    std::vector<juce::PopupMenu> menus;
    std::vector<int> columns;
};

/** The texts of a menu's entries, section headers included. */
juce::StringArray texts_of (const juce::PopupMenu& menu)
{
    // The iterator walks the top level in display order and does not descend into submenus, so
    // comparing the result with a full list also checks the order and that nothing extra is there.
    juce::StringArray texts;
    for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
        texts.add (it.getItem().text);
    return texts;
}

/** Runs the action of the entry with that text, as a pick does. */
void pick (const juce::PopupMenu& menu, const juce::String& text)
{
    // The first entry with an equal text wins and the loop ends there. The assertions leave only
    // this helper, not the calling test, which goes on with its own expectations.
    for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
        if (it.getItem().text == text)
        {
            // A section header such as "LFO" has a text but nothing to run, so picking it fails
            // here instead of calling an empty function.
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
    // The order counts: the layout has to be set before the editor opens, and the sample is stored
    // first so that the page starts on a valid set. A failed assertion or a skip here keeps the
    // test body from running.
    void SetUp() override
    {
        if (! test::has_display())
            GTEST_SKIP() << "no display";

        editor.use_layout_script (osc_page_layout());
        // A sample to start from: the instance's own is the empty placeholder.
        ASSERT_TRUE (store_sample (test::synthetic_set (false), "first.wav"));
        // Clears whatever the setup put into the history, so the undo descriptions the tests read
        // come from their own actions.
        editor.instance.model()._undo_manager->clearUndoHistory();
        ASSERT_TRUE (open());
    }

    /** Stores the set as oscillator 1's sample, as a loaded patch does (no undo step), and waits
        until the voices play it. */
    bool store_sample (std::shared_ptr<NMFSet> set, const juce::String& name)
    {
        // The name is written into the caller's object, not into a copy, and is stored along with
        // the set in the property below.
        set->name = name;
        // The counter is connected before the property is written, so a change published early is
        // not missed. Waiting on the signal rather than on the property matters because the
        // property is there at once, while the model's set follows later.
        int published = 0;
        Receiver counter;
        model()._on_sample_changed.connect (&counter, [&published] { ++published; });
        model()._plugin_state->get_value_tree().setProperty ("NMFSET_1", set->get_as_var(), nullptr);
        const bool done = test::run_message_loop_until ([&published] { return published > 0; }, 10000);
        // The connected lambda refers to a local variable, so the link is cut before that variable
        // goes out of scope, also when the wait timed out.
        counter.unlink_from_all();
        return done;
    }

    // GoogleTest runs this even after a skipped or failed SetUp. The hook is static and captures
    // the fixture, so it must not outlive it.
    void TearDown() override { TheUi::_tested_page_pieces = nullptr; }

    // Opens the editor with a temporary hook that builds the usual page pieces and swaps the
    // oscillator page for the probe. It succeeds only if the editor opened and a piece of type
    // OscUix was found to replace.
    bool open()
    {
        // A pointer from an earlier opening would belong to a page that is gone; null also lets
        // the return value tell whether this opening made a probe.
        page = nullptr;
        TheUi::_tested_page_pieces = [this] (TheUi& ui) {
            // The widgets come first, because the pages look them up by name when they start. In
            // the other order the page would find no drop zone and no Rozo views.
            add_osc_components (ui);
            auto pieces = make_page_pieces (ui);
            for (auto& piece : pieces)
                if (dynamic_cast<OscUix*> (piece.get()) != nullptr)
                {
                    // The pointer is taken before the move, which leaves the unique_ptr empty.
                    // Assigning to the slot destroys the editor's own page and keeps the position
                    // of the piece in the list.
                    auto probe = std::make_unique<ProbeOscUix> (&ui);
                    page = probe.get();
                    piece = std::move (probe);
                }
            return pieces;
        };
        const bool opened = editor.open() != nullptr;
        // The hook is needed only while the editor is being built. Taking it away here lets
        // another editor in the same test build its ordinary pages.
        TheUi::_tested_page_pieces = nullptr;
        return opened && page != nullptr;
    }

    /** The drop zone with the two Rozo views inside, in the oscillator row. */
    static void add_osc_components (TheUi& ui)
    {
        // The names registered here are the ones the tests ask for through widget(). The two views
        // become children of the zone, so they travel with it when it is hung into the row.
        auto* zone = new File2DropLayout (&ui, SizeHints());
        auto* rozo = new RozoDisplay (&ui, 0);
        auto* pos = new RozoPosDisplay (&ui, {});
        ui._uikit.add_initial_component ("osc1_layout", zone, true);
        ui._uikit.add_initial_component ("osc1_rozo", rozo, true);
        ui._uikit.add_initial_component ("osc1_rozo_pos", pos, true);
        zone->add_child (*rozo, true);
        zone->add_child (*pos, true);
        if (auto* row = Layoutable::as_element (ui._uikit._try_get_as_component ("osc_row")))
        {
            row->add_child (*zone, true);
            row->update_layout();
        }
    }

    // The model belongs to the instance, not to the editor window, so it can be used before the
    // editor opens and after it closes.
    TheModel& model() { return editor.instance.model(); }
    TlvnUndoManager& undo() { return *model()._undo_manager; }

    std::shared_ptr<PluginParam> param (const juce::String& id) { return model()._param_registry->get_param (id); }

    // Needs an open editor, as the UI pointer is used without a check. The result can be null, so
    // the tests check it before use.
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
        // The mode is raised before the undo, so the state already knows of it while values
        // change, and is ended afterwards. The check in between is an EXPECT, so a failed undo
        // still reaches the closing call.
        model()._state->_undo_redo_mode = true;
        EXPECT_TRUE (undo().undo());
        model()._state->end_undo_redo_transaction();
    }

    /** The ring colour the position dial draws in. */
    juce::String ring_colour()
    {
        // A missing dial or a different style gives a readable text that equals no colour name, so
        // the comparison fails with a message instead of a crash.
        auto* dial = widget<LabeledSlider> ("osc1_pos");
        auto style = dial != nullptr ? std::dynamic_pointer_cast<RozoPosStyle> (dial->slider->_style) : nullptr;
        return style != nullptr ? style->_ring_clr._name : juce::String ("<no rozo style>");
    }

    test::EditorFixture editor;
    // Not owned: the editor's UI holds the probe. Null until open() has succeeded.
    ProbeOscUix* page = nullptr;
};

// ---- The Rozo views -----------------------------------------------------------------------------

TEST_F (OscPageWindow, TheRozoViewsShowTheModelsSetAndTheOctaveItsValue)
{
    // The set in the model is the reference for the whole test: each view is compared with it, not
    // with constants, so the test holds for whatever the synthetic set contains.
    const auto set = model()._nmf_set_1;
    ASSERT_NE (set, nullptr);
    ASSERT_TRUE (set->is_valid());
    EXPECT_EQ (set->name, "first.wav");

    auto* rozo = widget<RozoDisplay> ("osc1_rozo");
    ASSERT_NE (rozo, nullptr);
    ASSERT_NE (rozo->_info, nullptr);
    EXPECT_EQ (rozo->_info->name, set->name);
    EXPECT_EQ ((int) rozo->_info->layers.size(), 4);
    // Colours are checked in two places, the layer info and the display's own base colours, since
    // the view keeps both and an update could miss one.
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
    EXPECT_EQ (pos->_mode, rozo->_info->mode);

    auto* octave = widget<LabeledSlider> ("osc1_oct");
    ASSERT_NE (octave, nullptr);
    // Only the start of the label is compared, so the text after it may vary with the value.
    EXPECT_TRUE (octave->label->getText().startsWith ("OCT")) << octave->label->getText();
}

// Stores sets of both kinds in turn and checks that mode, ring colour and grain choice follow
// together.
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
    // The window starts on a set without grains, so the three cases cover the change to grains,
    // back to classic, and to grains again. A page that switched one way only would fail on the
    // second or third case.
    const Case cases[] = {
        { "grains.wav", true, RozoInfo::grain_mode, "pos_bar_v2" },
        { "classic.wav", false, 1, "rozo_pos_ring_clr" },
        { "grains again.wav", true, RozoInfo::grain_mode, "pos_bar_v2" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        ASSERT_TRUE (store_sample (test::synthetic_set (c.with_grains), c.name));
        EXPECT_EQ (rozo->_info->name, c.name);
        EXPECT_EQ (rozo->_info->mode, c.mode);
        EXPECT_EQ (pos->_mode, c.mode);
        EXPECT_EQ (ring_colour(), c.ring);
        EXPECT_EQ (grain_mode->isVisible(), c.with_grains);
    }

    // A set that is not valid changes nothing.
    const auto shown = rozo->_info;
    // A pitch of 0 makes the set invalid. It goes straight into the model and the signal is sent
    // by hand, so the stored state plays no part. The page must keep the look of the last grain
    // set.
    auto broken = test::synthetic_set (false);
    broken->pitch = 0.0;
    model()._nmf_set_1 = broken;
    model()._on_sample_changed.emit();
    EXPECT_EQ (rozo->_info, shown);
    EXPECT_EQ (ring_colour(), "pos_bar_v2");
    EXPECT_TRUE (grain_mode->isVisible());
}

// Uses a second editor on the product layout with the real page, not the probe. Lookups by name
// fail there, and the page must log that and stay usable.
TEST_F (OscPageWindow, APageWithoutItsWidgetsLogsAndGetsOnWithTheRest)
{
    // The product layout does not place the oscillator's widgets yet.
    editor.close();
    test::EditorFixture product;
    // Capturing starts before the editor opens, because the error is logged while the page is
    // being built.
    test::LogCapture log;
    ASSERT_NE (product.open(), nullptr);
    auto* osc = product.page<OscUix>();
    ASSERT_NE (osc, nullptr);
    EXPECT_TRUE (log.static_errors().contains ("UixSet failed"));

    // These calls work on widgets that are absent and must return without harm. The menu needs
    // none of them, so its first entry is still there.
    osc->set_osc1_rozo();
    osc->init_wave_drop (1);
    auto menu = osc->make_page_menu (1);
    EXPECT_EQ (texts_of (menu)[0], "RE-SYN CLASSIC ...");
}

// ---- The drop zone --------------------------------------------------------------------------------

TEST_F (OscPageWindow, TheDropZoneTakesAnAudioFileAndRunsOnlyTheFirst)
{
    // Every file holds just the letter x, so acceptance can rest only on the path: its extension,
    // and whether it exists as a file.
    test::TempFolder folder;
    const auto wav = folder.file ("TONE.WAV");
    const auto second = folder.file ("second.wav");
    const auto text = folder.file ("notes.txt");
    for (const auto& f : { wav, second, text })
        ASSERT_TRUE (f.replaceWithText ("x"));

    auto* zone = widget<File2DropLayout> ("osc1_layout");
    ASSERT_NE (zone, nullptr);
    // Both callbacks are set by the page and called directly below, so they are checked first.
    ASSERT_TRUE ((bool) zone->is_interested_in_files && (bool) zone->on_files_dropped);

    struct Case
    {
        const char* what;
        juce::StringArray files;
        bool accepted;
    };
    // The first file alone decides. A text file followed by a wav is refused although the list
    // holds audio, while the reverse order is accepted. The upper-case WAV shows that the case of
    // the extension does not matter.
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
        // Checked straight after the call, with no message loop run in between: a job that already
        // existed here would mean that the drop was handled inside the callback.
        EXPECT_EQ (page->_job.get(), nullptr);

        ASSERT_TRUE (test::run_message_loop_until ([this] { return page->_job.get() != nullptr; }, 5000));
        // The half chooses the method: a drop on the left gives use_v2 false, one on the right
        // gives true.
        EXPECT_EQ (page->_job->use_v2, right_half);
        EXPECT_EQ (page->_job->file, wav);
        // The job must be gone before the next round, or the second drop would meet a run still in
        // progress and the check for no job would fail.
        ASSERT_TRUE (test::run_message_loop_until ([this] { return page->_job.get() == nullptr; }, 30000));

        const auto texts = log.texts();
        EXPECT_TRUE (texts.contains ("File drop to rozo osc_1_or_2=1 " + wav.getFullPathName() + ", "
                                     + second.getFullPathName()))
            << texts.joinIntoString ("\n");
        EXPECT_TRUE (texts.contains ("OscUix::decompose for osc1_or_2=1 file=" + wav.getFullPathName()));
        // The drop message names both files, so looking for the second path alone would always
        // find it. The "file=" prefix appears only in the decompose message, which tells a started
        // run from a mere mention.
        EXPECT_FALSE (texts.joinIntoString ("\n").contains ("file=" + second.getFullPathName()));
    }

    // A right click on the zone opens the page menu at the pointer.
    page->menus.clear();
    // The signal is sent by hand in place of a real click. The list was emptied just before, so
    // the count of 1 belongs to this click.
    zone->_observer._on_right_mouse_down.emit();
    ASSERT_EQ (page->menus.size(), 1u);
    EXPECT_EQ (texts_of (page->menus[0])[0], "RE-SYN CLASSIC ...");
    EXPECT_EQ (page->columns[0], 1);
}

// ---- Value menus ------------------------------------------------------------------------------------

TEST_F (OscPageWindow, TheFmRatioMenuSetsNamedRatiosAsOneStepEach)
{
    // The menu is copied once and picked from three times, so the entries must stay usable after
    // the menu has closed.
    auto* ratio = widget<LabeledSlider> ("osc1_p5");
    ASSERT_NE (ratio, nullptr);
    ratio->_observer._on_right_mouse_down.emit();
    ASSERT_EQ (page->menus.size(), 1u);
    const auto menu = page->menus[0];
    // Eight positive ratios come first, then the same eight negated in the same order, sixteen in
    // all, asked for in at least two columns.
    EXPECT_EQ (texts_of (menu), juce::StringArray ({ "1/3", "1/2", "2/3", "1", "2", "2.5", "3", "4", "-1/3", "-1/2",
                                                    "-2/3", "-1", "-2", "-2.5", "-3", "-4" }));
    EXPECT_EQ (page->columns[0], 2);

    auto p5 = param ("osc1_p5");
    struct Case
    {
        const char* label;
        float ranged;
    };
    for (const auto& c : { Case { "2/3", 2.0f / 3.0f }, Case { "-2.5", -2.5f }, Case { "4", 4.0f } })
    {
        pick (menu, c.label);
        // The tolerance leaves room for float rounding but not for a rounded ratio: 0.67 in place
        // of 2/3 would be off by about 0.0033 and fail.
        EXPECT_NEAR (p5->value->get_ranged_value(), c.ranged, 1e-4f) << c.label;
        EXPECT_EQ (undo().getUndoDescription(), "Set value for param " + p5->description.short_name) << c.label;
    }
}

// Covers the path from the fork button through its menu to the stored set, the model's set and the
// undo history.
TEST_F (OscPageWindow, AReferencePitchRetunesTheStoredSetAsOneNamedStep)
{
    auto* fork = widget<Layoutable> ("fork1");
    ASSERT_NE (fork, nullptr);
    fork->_observer._on_mouse_down.emit();
    // This menu may open some time after the mouse press, so the test runs the message loop until
    // it has been noted.
    ASSERT_TRUE (test::run_message_loop_until ([this] { return ! page->menus.empty(); }, 5000));
    const auto menu = page->menus[0];
    EXPECT_EQ (texts_of (menu), juce::StringArray ({ "C", "C#/Db", "D", "D#/Eb", "E", "F", "F#Gb", "G", "G#/Ab", "A",
                                                    "A#/Bb", "B" }));
    EXPECT_EQ (page->columns[0], 1);

    // Read back from the state into a separate object, so the later picks leave it as it was.
    const auto before = stored_set();
    ASSERT_NE (before, nullptr);

    struct Case
    {
        const char* label;
        float hz;
    };
    // The notes jump up and down on purpose: each pick sets an absolute pitch, so the result must
    // not depend on the one before.
    for (const auto& c : { Case { "F#Gb", 369.99f }, Case { "C", 261.63f }, Case { "B", 493.88f } })
    {
        SCOPED_TRACE (c.label);
        pick (menu, c.label);
        const auto after = stored_set();
        ASSERT_NE (after, nullptr);
        // The comparison is exact, so the expected value is widened from the same float. The
        // double literal 369.99 differs slightly from 369.99f and would fail.
        EXPECT_EQ (after->pitch, double (c.hz));
        EXPECT_EQ (model()._nmf_set_1->pitch, double (c.hz));
        EXPECT_EQ (undo().getUndoDescription(), juce::String ("Change reference pitch for osc 1 to ") + c.label);

        // Only the pitch changes.
        EXPECT_EQ (after->duration, before->duration);
        EXPECT_EQ (after->name, before->name);
        EXPECT_EQ (after->envelopes[0]->values, before->envelopes[0]->values);
    }

    // Three picks made three steps, so three undos must lead back to the first pitch. Had a pick
    // made two steps, the pitch would still be a changed one.
    for (int i = 0; i < 3; ++i)
        undo_last();
    EXPECT_EQ (stored_set()->pitch, before->pitch);

    // A set with grains is re-tuned in both parts.
    ASSERT_TRUE (store_sample (test::synthetic_set (true), "grains.wav"));
    // The menu was opened before the grain set was stored. Its action still tunes the new set, so
    // the set is looked up when the entry runs, not when the menu is made.
    pick (menu, "A");
    const auto tuned = stored_set();
    ASSERT_TRUE (tuned != nullptr && tuned->grain_set != nullptr);
    EXPECT_EQ (tuned->pitch, 440.0);
    // The nested grain set has a pitch of its own, so tuning only the outer set would leave the
    // two apart. 440 is exact as a float, so the plain literal can be compared.
    EXPECT_EQ (tuned->grain_set->pitch, 440.0);
}

// Covers the fallback when the property is absent: the step must create it from the placeholder
// instead of giving up.
TEST_F (OscPageWindow, AReferencePitchWithoutAStoredSetTunesThePlaceholder)
{
    // A ValueTree is a handle to shared data, so removing the property here changes the plugin's
    // live state. Passing no undo manager keeps the removal out of the history.
    auto tree = model()._plugin_state->get_value_tree();
    tree.removeProperty ("NMFSET_1", nullptr);
    ASSERT_FALSE (tree.hasProperty ("NMFSET_1"));

    page->set_reference_pitch (1, "A", 440.0f);

    ASSERT_TRUE (tree.hasProperty ("NMFSET_1"));
    const auto stored = stored_set();
    // The constructor called with true gives the placeholder to compare with: name and duration
    // must be its own, and only the pitch differs.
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
    // The strip may already hold LFOs, so the loop only fills up to three. The assertion inside
    // also ends the test if an append fails, which would otherwise loop for ever.
    auto& strip = *model()._mod_strip_state;
    while (model().get_all_active_lfo_vts().size() < 3)
        ASSERT_TRUE (strip.user_action_append_mod_src (ID::CFO_TYPE_ID.toString()).isValid());

    // Strip order 1, 3, 2.
    auto tree = strip.get_value_tree();
    // The numbers 1 to 3 are given in the current strip order, so the labels are known before
    // anything moves.
    auto lfos = model().get_all_active_lfo_vts();
    ASSERT_EQ (lfos.size(), 3);
    for (int n = 1; n <= 3; ++n)
        lfos[n - 1].setProperty (ID::MOD_SRC_INDEX, n, nullptr);
    // Moving the third LFO to the place of the second turns 1, 2, 3 into 1, 3, 2. The positions
    // come from indexOf because the strip may hold other children, so a place in the LFO list need
    // not be one in the tree.
    tree.moveChild (tree.indexOf (lfos[2]), tree.indexOf (lfos[1]), nullptr);

    const auto menu = page->make_page_menu (1);
    // The numbers in the texts follow the index property and their order follows the tree, so LFO
    // 3 stands before LFO 2.
    EXPECT_EQ (texts_of (menu), juce::StringArray ({ "RE-SYN CLASSIC ...", "RE-SYN V2 ...", "LFO", "SET AND USE LFO 1",
                                                    "SET AND USE LFO 3", "SET AND USE LFO 2", "TRANSFORMERS", "RESET",
                                                    "REMOVE ALL MODS" }));

    // Without LFOs the header stands alone.
    for (const auto& lfo : model().get_all_active_lfo_vts())
        tree.removeChild (lfo, nullptr);
    EXPECT_EQ (texts_of (page->make_page_menu (1)),
               juce::StringArray ({ "RE-SYN CLASSIC ...", "RE-SYN V2 ...", "LFO", "TRANSFORMERS", "RESET", "REMOVE ALL MODS" }));
}

// Checks both bulk entries of the page menu on the first oscillator, and that a modulation outside
// the group is left alone.
TEST_F (OscPageWindow, TheTransformersAreResetOrUnmodulatedAsOneStep)
{
    auto& registry = *model()._modulation_registry;
    const auto lfos = model().get_all_active_lfo_vts();
    ASSERT_FALSE (lfos.isEmpty());
    // The first LFO is the source of all four modulations, so only the target tells those to be
    // removed from the one to keep.
    const auto source = lfos[0][ID::OBJECT_ID].toString();

    // Three of the cockpit and one elsewhere.
    const juce::StringArray cockpit { "osc1_p0", "osc1_pos", "osc1_smooth" };
    const juce::String elsewhere = "master_gain";
    for (const auto& id : cockpit)
        registry.user_action_create_modulation (source, id, 0.5f, true);
    registry.user_action_create_modulation (source, elsewhere, 0.5f, true);
    // Makes sure the modulations exist first; otherwise the null checks after the removal would
    // pass without anything having been removed.
    for (const auto& id : cockpit)
        ASSERT_NE (registry.get_modulation (source, id), nullptr) << id;

    pick (page->make_page_menu (1), "REMOVE ALL MODS");
    EXPECT_EQ (undo().getUndoDescription(), "Remove Cockpit-modulations for Cockpit 1");
    for (const auto& id : cockpit)
        EXPECT_EQ (registry.get_modulation (source, id), nullptr) << id;
    EXPECT_NE (registry.get_modulation (source, elsewhere), nullptr);

    // A single undo must bring back all three, which shows that the removal was one step and not
    // one for each modulation.
    undo_last();
    for (const auto& id : cockpit)
        EXPECT_NE (registry.get_modulation (source, id), nullptr) << id;

    // The reset is the model's step over the same parameters.
    auto p0 = param ("osc1_p0");
    // Puts the value at the end of the range farther from its default, at least 0.5 away: a
    // default of 0.8 gives 0, one of 0.3 gives 1. The reset therefore has something to change.
    p0->value->set_value_01_wo_um (p0->value->get_default_value_01() > 0.5f ? 0.0f : 1.0f);
    test::LogCapture log;
    pick (page->make_page_menu (1), "RESET");
    EXPECT_EQ (undo().getUndoDescription(), "Reset cockpit for OSC 1");
    EXPECT_FLOAT_EQ (p0->value->get_value_01(), p0->value->get_default_value_01());
    EXPECT_TRUE (log.texts().contains ("OscUix - reset transformers")) << log.texts().joinIntoString ("\n");
}

} // namespace osc_uix_test
} // namespace tlvn
