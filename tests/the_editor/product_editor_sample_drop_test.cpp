// The oscillator tab of the shipped editor as a user meets it: a recorded note dropped as a user
// drops it (the window's peer delivers the file drop to the sample area, the analysis runs behind
// its progress window, the picture fills, and a key held afterwards sounds the sample at the pitch
// the analysis found), the sample area's menus opened and every dial turned through the window.

#include "params/float_value.h"
#include "params/param_registry.h"
#include "resynth/decomposer_widget.h"
#include "resynth/nmf_set.h"
#include "resynth/spectral_analysis.h"
#include "state/tlvn_undo_manager.h"
#include "support/front_window.h"
#include "support/held_key.h"
#include "support/open_menu.h"
#include "support/product_editor_walk.h"
#include "support/real_notes.h"
#include "support/test_environment.h"
#include "the_editor/sound_pages/osc_uix.h"
#include "the_plugin/the_model.h"
#include "the_plugin/the_plugin_state.h"
#include "the_plugin/the_processor.h"
#include "ui_kit/file_drop_layout.h"
#include "ui_kit/layoutable.h"
#include "widgets/labeled_slider.h"
#include "widgets/meters/rozo_display.h"
#include "widgets/slider_widget.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <iostream>

#ifdef TLVN_PITCH_NOTES_DIR

namespace tlvn
{
namespace product_editor_sample_drop_test
{

using test::ProductEditorWalk;

/** What the user sees of one run, in the order it happened. */
struct RunRecord : juce::ComponentListener
{
    /** The window as it first shows: on the screen, modal over the editor, with its bar. */
    bool shown = false, shown_modal = false, editor_blocked = false, bar_shown = false, worker_running = false;
    /** The window as it goes: the bar's fraction then. */
    bool hidden = false;
    double progress_when_hidden = -1.0;
    /** The sample reached the voices after the window went. */
    bool sample_changed = false, changed_after_hidden = false;

    juce::Component::SafePointer<juce::AlertWindow> window;
    juce::ProgressBar* bar = nullptr;

    ~RunRecord() override
    {
        if (auto* w = window.getComponent())
            w->removeComponentListener (this);
    }

    void on_shown (DecomposerWidget& job, juce::Component& editor)
    {
        auto* w = job.getAlertWindow();
        if (w == nullptr)
            return;
        window = w;
        shown = w->isShowing();
        shown_modal = w->isCurrentlyModal (false);
        editor_blocked = editor.isCurrentlyBlockedByAnotherModalComponent();
        worker_running = job.isThreadRunning();
        for (auto* child : w->getChildren())
            if (auto* b = dynamic_cast<juce::ProgressBar*> (child))
                bar = b;
        bar_shown = bar != nullptr && bar->isShowing() && ! bar->getBounds().isEmpty()
                    && w->getLocalBounds().contains (bar->getBounds());
        w->addComponentListener (this);
    }

    /** The bar's fraction as it draws it. */
    double progress() const
    {
        auto* handler = bar != nullptr ? bar->getAccessibilityHandler() : nullptr;
        auto* value = handler != nullptr ? handler->getValueInterface() : nullptr;
        return value != nullptr ? value->getCurrentValue() : -1.0;
    }

    void componentVisibilityChanged (juce::Component& c) override
    {
        if (! c.isVisible() && ! hidden)
        {
            hidden = true;
            progress_when_hidden = progress();
        }
    }
};

/** One recorded note and where on the sample area it lands: the left half analyses it classic,
    the right half with grains. */
struct DropCase
{
    const char* family;
    bool right_half;
};

constexpr DropCase drop_cases[] = {
    { "piano", false },
    { "guitar", true },
    { "strings", false },
    { "brass", true },
};

/** The family's first note that sounds in the middle of the keyboard. */
test::RealNote note_of (const juce::String& family)
{
    for (const auto& note : test::read_real_notes())
        if (note.family == family && note.pitch_hz >= 200.0 && note.pitch_hz <= 600.0)
            return note;
    return {};
}

/** The editor's picture with the run's window drawn over it where it shows on the screen. */
juce::Image with_window (juce::Image picture, juce::Component& editor, DecomposerWidget& job)
{
    if (auto* window = job.getAlertWindow())
    {
        juce::Graphics g (picture);
        const auto at = window->getScreenPosition() - editor.getScreenPosition();
        g.drawImageAt (window->createComponentSnapshot (window->getLocalBounds()), at.x, at.y);
    }
    return picture;
}

/** The share of the area's pixels that differ clearly between two pictures of it. */
double changed_share (const juce::Image& before, const juce::Image& after, juce::Rectangle<int> area)
{
    int changed = 0;
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
        {
            const auto a = before.getPixelAt (x, y);
            const auto b = after.getPixelAt (x, y);
            const int d = std::abs (a.getRed() - b.getRed()) + std::abs (a.getGreen() - b.getGreen())
                          + std::abs (a.getBlue() - b.getBlue());
            changed += d > 24 ? 1 : 0;
        }
    return area.isEmpty() ? 0.0 : double (changed) / double (area.getWidth() * area.getHeight());
}

/** Hands `file` to the window's peer as a file dragged over `target` at `local` and let go,
    with the display's pointer where the drag is, as during a user's drag; whether a target took
    the drag. `while_over` runs while the file is held over the target. */
bool drop_on (juce::Component& editor, juce::Component& target, juce::Point<int> local, const juce::File& file,
              const std::function<void()>& while_over = {})
{
    auto* peer = editor.getPeer();
    if (peer == nullptr)
        return false;
    const auto on_screen = target.localPointToGlobal (local);
    test::move_pointer (on_screen);
    if (! test::run_message_loop_until ([&] { return juce::Desktop::getMousePosition() == on_screen; }))
        return false;
    juce::ComponentPeer::DragInfo info;
    info.files.add (file.getFullPathName());
    info.position = editor.getLocalPoint (&target, local);
    const bool taken = peer->handleDragMove (info);
    if (while_over)
        while_over();
    peer->handleDragDrop (info);
    return taken;
}

TEST_F (ProductEditorWalk, ARecordedNoteDroppedOnTheSampleAreaIsAnalysedShownAndPlayedInTune)
{
    ASSERT_TRUE (glyphs.ready());
    ASSERT_NE (fixture.open(), nullptr);
    ASSERT_TRUE (show_page ("osc1_btn", "osc1_tab"));
    EXPECT_TRUE (faults_on_screen ("osc1_tab before a drop").isEmpty())
        << faults_on_screen ("osc1_tab before a drop").joinIntoString ("\n");

    auto& model = fixture.instance.model();
    auto* page = fixture.page<OscUix>();
    auto* zone = dynamic_cast<File2DropLayout*> (find ("osc1_layout"));
    auto* rozo = dynamic_cast<RozoDisplay*> (find ("osc1_rozo"));
    ASSERT_NE (page, nullptr);
    ASSERT_NE (zone, nullptr);
    ASSERT_NE (rozo, nullptr);

    // The held key hears the resynthesis alone: the user switches the oscillator chain and the
    // filter off with their tab's power switches (the effects start off).
    for (const char* power : { "osc1_on", "fil_on" })
    {
        auto* button = find (power);
        ASSERT_NE (button, nullptr) << power;
        click (*button);
    }
    ASSERT_TRUE (test::run_message_loop_until ([&] {
        return ! test::param_on (model, "osc1_chain_on") && ! test::param_on (model, "fil_on");
    }));
    ASSERT_FALSE (test::param_on (model, "fx1_on"));
    test::HeldKey player (*fixture.instance.processor);

    bool first = true, wrote_grains = false;
    for (const auto& c : drop_cases)
    {
        const auto note = note_of (c.family);
        SCOPED_TRACE (juce::String (c.family) + (c.right_half ? ", with grains" : ", classic") + ", "
                      + note.file.getFileName());
        ASSERT_TRUE (note.file.existsAsFile());

        const auto picture_before = paint_all();
        const auto rozo_area = fixture.editor->getLocalArea (rozo, rozo->getLocalBounds());

        RunRecord record;
        page->_tested_run_shown = [&] (DecomposerWidget& job) {
            record.on_shown (job, *fixture.editor);
            if (first && screens_wanted())
                write_picture ("osc1_tab_analysing", with_window (paint_all(), *fixture.editor, job));
        };
        Receiver watcher;
        model._on_sample_changed.connect (&watcher, [&] {
            record.sample_changed = true;
            record.changed_after_hidden = record.hidden;
        });

        const auto at = juce::Point<int> (zone->getWidth() * (c.right_half ? 3 : 1) / 4, zone->getHeight() / 2);
        const auto while_over = [&] {
            if (first)
                write_screen ("osc1_tab_dragging");
        };
        ASSERT_TRUE (drop_on (*fixture.editor, *zone, at, note.file, while_over)) << "the sample area does not take the file";

        // The run: its window shows while the worker analyses, its bar moves, it goes, and then
        // the voices get the new sample.
        ASSERT_TRUE (test::run_message_loop_until ([&] { return record.sample_changed; }));
        page->_tested_run_shown = nullptr;
        EXPECT_TRUE (record.shown && record.shown_modal && record.editor_blocked && record.worker_running)
            << "shown " << record.shown << ", modal " << record.shown_modal << ", editor blocked "
            << record.editor_blocked << ", worker running " << record.worker_running;
        EXPECT_TRUE (record.bar_shown) << "the window shows no progress bar";
        EXPECT_TRUE (record.hidden);
        EXPECT_GT (record.progress_when_hidden, 0.5) << "the bar did not move during the run";
        EXPECT_TRUE (record.changed_after_hidden) << "the sample arrived while the window still showed";
        EXPECT_FALSE (fixture.editor->isCurrentlyBlockedByAnotherModalComponent());

        const auto set = model._nmf_set_1;
        ASSERT_TRUE (set != nullptr && set->is_valid());
        EXPECT_EQ (set->grain_set != nullptr, c.right_half);
        auto* grain_mode = find ("osc1_i2_mode");
        ASSERT_NE (grain_mode, nullptr);
        EXPECT_EQ (grain_mode->isShowing(), c.right_half) << "the grain mode shows for a sample made with grains only";

        // The picture fills with the new sample's layers.
        ASSERT_TRUE (test::run_message_loop_until (
            [&] { return rozo->_info != nullptr && rozo->_info->name == set->name && rozo->_has_paths; }));
        test::run_message_loop_for (2 * RozoDisplay::timer_ms);
        const auto share = changed_share (picture_before, paint_all(), rozo_area);
        EXPECT_GT (share, 0.05) << "the picture stayed as it was";

        // The pointer has moved over the page for the drop, so the tooltip line shows some
        // control's tooltip, the picture's or one the pointer crossed; how the footer's line fits
        // its texts is the footer's own matter, so only this page's faults count here.
        juce::StringArray faults;
        for (const auto& fault : faults_on_screen ("osc1_tab after a drop"))
            if (! fault.contains ("caption does not fit: plugin_ui/ogl_master/editor_rows/footer_row/tooltips "))
                faults.add (fault);
        EXPECT_TRUE (faults.isEmpty()) << faults.joinIntoString ("\n");
        if (first || (c.right_half && ! wrote_grains))
            write_screen (c.right_half ? "osc1_tab_dropped_grains" : "osc1_tab_dropped");
        wrote_grains = wrote_grains || c.right_half;
        first = false;

        // A key held at the note's own pitch sounds the set's pitch: the recording's, corrected
        // by what the analysis took as its pitch.
        const int key = (int) std::lround (69.0 + 12.0 * std::log2 (note.pitch_hz / 440.0));
        const auto out = player.hold (key, 2.0);
        const auto tail = test::HeldKey::second_half (out);
        EXPECT_GT (test::rms_of (tail), 1e-4) << "the held key is silent";
        const double expected = 440.0 * std::exp2 ((key - 69) / 12.0) * note.pitch_hz / set->pitch;
        const double heard = PitchEstimation::find_pitch_in_hz (tail, test::HeldKey::rate);
        ASSERT_GT (heard, 0.0);
        const double cents = 1200.0 * std::log2 (heard / expected);
        EXPECT_LE (std::abs (cents), 50.0) << "heard " << heard << " Hz, the analysis asks for " << expected << " Hz";
        std::cout << c.family << (c.right_half ? " grains" : " classic") << ": picture changed "
                  << juce::String (100.0 * share, 1) << " %, bar at " << record.progress_when_hidden
                  << " as it went, set pitch " << set->pitch << " Hz, expected " << expected << " Hz, heard "
                  << heard << " Hz (" << juce::String (cents, 1) << " cents), level "
                  << juce::String (20.0 * std::log10 (test::rms_of (tail)), 1) << " dB\n";
    }
}

TEST_F (ProductEditorWalk, TheSampleAreaAndTheForkOpenTheirMenusThroughTheWindowAndEveryControlExplainsItself)
{
    ASSERT_NE (fixture.open(), nullptr);
    ASSERT_TRUE (show_page ("osc1_btn", "osc1_tab"));
    auto& model = fixture.instance.model();

    // Every control of the page tells the tooltip line what it does.
    for (const char* name : { "osc1_layout", "fork1", "osc1_pos", "osc1_i2_mode", "osc1_chain_mix", "osc1_oct",
                              "osc1_p0", "osc1_p1", "osc1_p2", "osc1_p3", "osc1_p4", "osc1_p5", "osc1_p6",
                              "osc1_p7", "osc1_p8", "osc1_pA", "osc1_pB", "osc1_brass", "osc1_wtf",
                              "osc1_smooth", "osc1_gain", "osc1_pan", "rozo1_coarse", "rozo1_fine", "rozo1_oct" })
    {
        auto* c = find (name);
        auto* element = c != nullptr ? Layoutable::as_element (c) : nullptr;
        ASSERT_NE (element, nullptr) << name;
        EXPECT_TRUE (element->get_tooltip().isNotEmpty()) << name << " has no tooltip";
    }

    // Before any sample there are no grains to choose a mode of, and resting on the picture
    // says what to do with it.
    auto* grain_mode = find ("osc1_i2_mode");
    ASSERT_NE (grain_mode, nullptr);
    EXPECT_FALSE (grain_mode->isShowing());
    auto* picture = find ("osc1_rozo_pos");
    ASSERT_NE (picture, nullptr);
    EXPECT_TRUE (hover_until_tooltip (*picture, "Drop a sample here: left half classic, right half with grains."));

    // A right click on the picture, where the position view lies over it, opens the page's menu.
    click (*picture, juce::ModifierKeys::rightButtonModifier);
    ASSERT_TRUE (test::run_message_loop_until ([] { return test::open_menu_texts().contains ("RE-SYN CLASSIC ..."); }))
        << "no page menu";
    const auto page_menu = test::open_menu_texts();
    for (const char* item : { "RE-SYN V2 ...", "RESET", "REMOVE ALL MODS" })
        EXPECT_TRUE (page_menu.contains (item)) << item << " missing from " << page_menu.joinIntoString (", ");
    juce::PopupMenu::dismissAllActiveMenus();
    ASSERT_TRUE (test::run_message_loop_until ([] { return test::open_menu_items().empty(); }));

    // The fork's menu re-tunes the sample as one step.
    auto* fork = find ("fork1");
    ASSERT_NE (fork, nullptr);
    click (*fork);
    ASSERT_TRUE (test::run_message_loop_until ([] { return test::open_menu_texts().size() == 12; }))
        << test::open_menu_texts().joinIntoString (", ");
    EXPECT_EQ (test::open_menu_texts()[0], "C");
    ASSERT_TRUE (test::pick_in_open_menu ("A"));
    ASSERT_TRUE (test::run_message_loop_until (
        [&] { return model.get_undo_manager()->getUndoDescription() == "Change reference pitch for osc 1 to A"; }));
    const auto set = NMFSet::create_from_var (model._plugin_state->get_sample (1));
    ASSERT_NE (set, nullptr);
    EXPECT_NEAR (set->pitch, 440.0, 1e-3);
}

/** A dial of the oscillator tab: its name in the script, the parameter it turns and the caption
    it shows. */
struct Dial
{
    const char* name;
    const char* param;
    const char* caption;
};

constexpr Dial osc_dials[] = {
    { "osc1_chain_mix", "osc1_chain_mix", "WET" }, { "osc1_oct", "osc1_oct", "OCT" },
    { "osc1_p0", "osc1_p0", "SAW" },                { "osc1_p1", "osc1_p1", "SQ" },
    { "osc1_p2", "osc1_p2", "ANIM" },               { "osc1_p3", "osc1_p3", "DIRT" },
    { "osc1_p4", "osc1_p4", "FM AMT" },             { "osc1_p5", "osc1_p5", "BRIGHT" },
    { "osc1_p6", "osc1_p6", "INHARM" },             { "osc1_p7", "osc1_p7", "SYNC" },
    { "osc1_p8", "osc1_p8", "STRING" },             { "osc1_pA", "osc1_pA", "PURE" },
    { "osc1_pB", "osc1_pB", "SPREAD" },             { "osc1_brass", "osc1_brass", "BRASS" },
    { "osc1_wtf", "osc1_wtf", "WTF" },              { "osc1_smooth", "osc1_smooth", "SMOOTH" },
    { "osc1_gain", "osc1_gain", "GAIN" },           { "osc1_pan", "osc1_pan", "PAN" },
    { "rozo1_coarse", "z05_rozo1_coarse", "COARSE" }, { "rozo1_fine", "z05_rozo1_fine", "FINE" },
    { "rozo1_oct", "z07_rozo1_oct", "OCT" },        { "osc1_pos", "osc1_pos", "POS" },
};

TEST_F (ProductEditorWalk, EveryDialOfTheOscillatorTabTurnsItsOwnParameterThroughTheWindow)
{
    ASSERT_NE (fixture.open(), nullptr);
    ASSERT_TRUE (show_page ("osc1_btn", "osc1_tab"));
    auto* editor = fixture.editor.get();
    auto* peer = editor->getPeer();
    ASSERT_NE (peer, nullptr);
    auto& registry = *fixture.instance.model().get_param_registry();

    for (const auto& dial : osc_dials)
    {
        SCOPED_TRACE (dial.name);
        auto* cell = dynamic_cast<LabeledSlider*> (find (dial.name));
        ASSERT_NE (cell, nullptr);
        EXPECT_TRUE (cell->label->getText().startsWith (dial.caption)) << cell->label->getText();
        const auto param = registry.get_param (dial.param);
        ASSERT_NE (param, nullptr);
        ASSERT_EQ (cell->slider->_bound_param, param) << "bound to " << cell->_sync_to;

        // A vertical drag on the knob through the window turns its parameter away from the end
        // it is nearer: down from the top half, up from the bottom half.
        auto& knob = *cell->slider;
        const float before = param->value->get_value_01();
        const float up = before > 0.5f ? 1.0f : -1.0f;
        const auto from = editor->getLocalPoint (&knob, knob.getLocalBounds().getCentre()).toFloat();
        const auto held = juce::ModifierKeys::leftButtonModifier;
        mouse_at (from, {});
        mouse_at (from, held);
        for (int step = 1; step <= 8; ++step)
            mouse_at (from + juce::Point<float> (0.0f, up * 6.0f * (float) step), held);
        mouse_at (from + juce::Point<float> (0.0f, up * 48.0f), {});
        juce::ModifierKeys::currentModifiers = {};
        ASSERT_TRUE (test::run_message_loop_until ([&] { return param->value->get_value_01() != before; }))
            << "the drag left the parameter at " << before;
        EXPECT_EQ (param->value->get_value_01() < before, up > 0.0f) << "the knob turned the wrong way";
    }
}

} // namespace product_editor_sample_drop_test
} // namespace tlvn

#endif
