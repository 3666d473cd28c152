// The LFO page on a real instance with its editor open, in a window of its own on the test
// display: clicks go through the window as the platform delivers them, and the page's menus come
// to the test instead of the screen, so the test picks from the very menu a click built.

#include "the_editor/modulation_page/mod_src_cfo_widget.h"

#include "blocks/block_chain.h"
#include "blocks/block_strip_state.h"
#include "blocks/voice_block.h"
#include "modulation/mseg.h"
#include "params/float_value.h"
#include "params/param_registry.h"
#include "params/plugin_param.h"
#include "presets/lfo_presets.h"
#include "state/ids.h"
#include "state/lock_with_counter.h"
#include "state/the_state.h"
#include "state/tlvn_undo_manager.h"
#include "support/desktop_recorder.h"
#include "support/desktop_window.h"
#include "support/editor_fixture.h"
#include "support/held_state_lock.h"
#include "support/log_capture.h"
#include "support/playing_voices.h"
#include "support/source_page_fixture.h"
#include "the_editor/modulation_page/mod_src_cfo_uix.h"
#include "the_editor/sound_pages/block_strip_uix.h"
#include "the_editor/sound_pages/block_strip_widget.h"
#include "the_editor/sound_pages/block_widget.h"
#include "the_editor/the_ui.h"
#include "the_plugin/the_model.h"
#include "ui_kit/look_and_feel.h"
#include "ui_kit/syncable.h"
#include "ui_kit/uix_helper.h"
#include "widgets/buttons/text_toggle_button.h"
#include "widgets/labeled_slider.h"
#include "widgets/modulation_editors/mseg_display.h"
#include "widgets/text_label.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <gtest/gtest.h>

#include <limits>
#include <optional>
#include <vector>

namespace tlvn
{
namespace mod_src_cfo_widget_test
{

/** An item's text as the menu shows it, without the mark that keeps it as typed. */
juce::String shown_text (const juce::PopupMenu::Item& item)
{
    // Every occurrence of the mark goes, wherever it stands in the text, so tests can compare with
    // plain words such as "CURVE" whether or not an item carries the mark.
    return item.text.removeCharacters (juce::String::charToString (PopupItemText::as_typed_mark));
}

/** The items of a menu as texts, "-" for a separator. */
juce::StringArray texts_of (const juce::PopupMenu& menu)
{
    // The iterator stays on the top level of the menu: an item with a submenu adds its own text
    // here and nothing of what lies below it.
    juce::StringArray texts;
    for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
        texts.add (it.getItem().isSeparator ? juce::String ("-") : shown_text (it.getItem()));
    return texts;
}

/** Runs the action of the menu's item with that text; false when there is none. */
bool pick (const juce::PopupMenu& menu, const juce::String& text)
{
    // The first item with the text and an action wins; an item with the text but no action is
    // passed over. The action runs before pick returns, so a test can check its effect on the next
    // line unless the action itself posts work.
    for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
        if (shown_text (it.getItem()) == text && it.getItem().action != nullptr)
        {
            it.getItem().action();
            return true;
        }
    return false;
}

// Expected shapes and shapes put into the tree are both built here, from {time, level, third
// value} triples: { { 0, 0, 0 }, { 1, 1, 0 } } is a ramp from 0 up to 1. Comparing the points of
// two MSEGData then needs no knowledge of the stored form.
MSEGData shape_of (std::initializer_list<MSEGPoint> points)
{
    return MSEGData (LFOPresets::shape_of (points));
}

// The fixture holds one open page and what that page hands out: the menus it built and the names
// it suggested. open_page must come before lfo_page, uix, widget, text_of, click or panels,
// because these reach through the page without checking that there is one. The parameter helpers
// and lfo_tree work on the model alone, so a test can prepare state before the page first reads
// it.
class LfoPageWindow : public test::SourcePageTest
{
protected:
    // A ValueTree is a handle on shared data, so setting a property on the result edits the LFO of
    // the running instance. When no LFO has the index, the test is marked as failed but goes on
    // with an invalid tree.
    juce::ValueTree lfo_tree (int n)
    {
        for (const auto& tree : model->get_all_active_lfo_vts())
            if ((int) tree[ID::MOD_SRC_INDEX] == n)
                return tree;
        ADD_FAILURE() << "no LFO " << n;
        return {};
    }

    /** The page of LFO n, bound as the page's caller binds it, in a window, its menus caught. */
    ModSrcCfoWidget& open_page (int n)
    {
        // The member now refers to the same data as the page, which lets tests change a property
        // behind the page's back and read what the page wrote.
        tree = lfo_tree (n);
        auto made = std::make_unique<ModSrcCfoWidget> (ui, tree, ui->_undo_manager, model->_modulation_registry);
        // The widgets are bound to state and parameters before the page is shown, so the clicks a
        // test sends later meet bound switches and sliders.
        UixHelper::sync_to_state (made->_kit, tree, *model->_param_registry);
        show_page (std::move (made));
        // One tick by hand fills the labels that follow the tick, so a test can read them at once
        // instead of waiting for a timer.
        uix().timer_callback();
        // A copy of the menu is kept, so its items can still be read and run after the page's
        // callback has returned.
        uix()._tested_menus = [this] (juce::PopupMenu& menu) { menus.push_back (menu); };
        // Stands in for the name window and answers within the call. With an empty answer on_name
        // isn't called, which is how a cancelled window looks to the page; the suggestion is
        // recorded either way.
        uix()._ask_for_name = [this] (const juce::String& suggestion, std::function<void (const juce::String&)> on_name) {
            suggestions.add (suggestion);
            if (answer.isNotEmpty())
                on_name (answer);
        };
        return lfo_page();
    }

    // The cast is unchecked: it holds because open_page is what puts a page into this fixture.
    // After page.reset() neither this nor the helpers built on it may be called.
    ModSrcCfoWidget& lfo_page() { return static_cast<ModSrcCfoWidget&> (*page); }

    ModSrcCfoUix& uix() { return *lfo_page()._cfo_uix; }

    // The name is looked up in the kit of the page that is open now, so a pointer obtained here
    // must not be used once the page is gone.
    template <typename T>
    T* widget (const juce::String& name)
    {
        return lfo_page()._kit.get_as<T> (name);
    }

    // The label is dereferenced unchecked, so the name has to be that of a TextLabel on the page.
    juce::String text_of (const juce::String& label) { return widget<TextLabel> (label)->_text; }

    PluginParam& param (const juce::String& id)
    {
        auto found = model->_param_registry->get_param (id);
        // The function returns a reference and so has nothing to return for an unknown id. It
        // throws instead, which GoogleTest reports as a failure of the running test, with the id
        // in the message.
        if (found == nullptr)
            throw std::runtime_error (("no parameter " + id).toStdString());
        return *found;
    }

    // The value is in the normalised range 0 to 1. Switches take 0.0f or 1.0f directly; a value in
    // real units goes through convert_to_01 first, as the tests do for a tempo of 97.
    void set_01 (const juce::String& id, float value) { param (id).value->set_value_01_wo_um (value); }

    /** A click through the window at the middle of the widget, then the queued action's turn. */
    void click (const juce::String& name, juce::ModifierKeys mods = juce::ModifierKeys::leftButtonModifier)
    {
        auto* c = widget<juce::Component> (name);
        // A failed ASSERT returns from this helper only, not from the test that called it; the
        // streamed name tells which widget was missing.
        ASSERT_NE (c, nullptr) << name;
        // The centre is taken in the widget's own coordinates and translated to the window's, so
        // the click lands on whatever the window has at that spot.
        window->click (window->at (*c, c->getLocalBounds().toFloat().getCentre()), mods);
    }

    /** Clicks and waits for the menu the click opens. */
    juce::PopupMenu menu_of_click (const juce::String& name,
                                   juce::ModifierKeys mods = juce::ModifierKeys::leftButtonModifier)
    {
        // Menus of earlier clicks are dropped first; otherwise the wait below would be satisfied
        // by an old one.
        menus.clear();
        click (name, mods);
        // The click's action is queued, so the message loop has to run before the menu exists. On
        // a timeout the caller gets an empty menu, in which pick finds nothing.
        if (! test::run_message_loop_until ([this] { return ! menus.empty(); }))
        {
            ADD_FAILURE() << "no menu from " << name;
            return {};
        }
        return menus.back();
    }

    // Handle on the data of the LFO that open_page was last called for; invalid until then. It
    // outlives the page, so the stored state can still be checked after page.reset().
    juce::ValueTree tree;
    std::vector<juce::PopupMenu> menus;

    /** The LFO preset folder, inside the test process's own home; made by the first menu. */
    juce::File presets = LFOPresets::default_folder();
    /** What the name window was offered, and what it answers (nothing: cancelled). */
    juce::StringArray suggestions;
    juce::String answer;

    /** The LFO's shape, grids and switches, to see that a refused load left them alone. */
    juce::String snapshot()
    {
        // The switches are read from cfo1 whatever page is open, so the result describes one LFO
        // only when LFO 1's page is open. A grid that isn't stored adds an empty text and so
        // differs from a stored one, including a stored -1.
        return juce::JSON::toString (tree[ID::MSEG_TYPE_ID], true) + " " + tree[ID::SNAP_TYPE_ID].toString() + " "
               + tree[ID::VSNAP_TYPE_ID].toString() + " "
               + juce::String (param ("cfo1_RETRIG").value->get_value_01()) + " "
               + juce::String (param ("cfo1_BIPOLAR").value->get_value_01());
    }

    /** The block panels the page's strip shows, in order. */
    juce::Array<BlockWidget*> panels()
    {
        // The walk is depth first and in child order, and it also goes on below a panel it has
        // found. The pointers are plain: adding or removing blocks may replace the panels, so the
        // list should be fetched again after such a change.
        juce::Array<BlockWidget*> found;
        // A lambda can't name itself, so it is held in a std::function that it captures by
        // reference and calls for each child.
        std::function<void (juce::Component&)> walk = [&] (juce::Component& c) {
            for (auto* child : c.getChildren())
            {
                if (auto* panel = dynamic_cast<BlockWidget*> (child))
                    found.add (panel);
                walk (*child);
            }
        };
        walk (*widget<BlockStripWidget> ("blockchain"));
        return found;
    }

    void write_preset (const juce::String& name, const juce::ValueTree& root)
    {
        // The folder normally comes into being with the first shape menu; a test that writes a
        // preset before opening that menu needs it here.
        ASSERT_TRUE (presets.createDirectory().wasOk());
        // The file holds the tree in ValueTree's binary form, so the root may be of any type with
        // any properties. That is what lets the tests write presets which the page has to refuse.
        juce::MemoryOutputStream bytes;
        root.writeToStream (bytes);
        ASSERT_TRUE (presets.getChildFile (name).replaceWithData (bytes.getData(), bytes.getDataSize()));
    }
};

// LFO 3 is the page under test and LFO 1 the control: a page bound to the wrong LFO would show
// other values, or change LFO 1 when its switch is pressed.
TEST_F (LfoPageWindow, LfoThreesPageEditsLfoThreeAndShowsItsValues)
{
    auto three = lfo_tree (3);
    // Everything is set before the page opens, so its first display has to come from stored state.
    // One grid is stored as 4 and the other removed, which should show 4 and the default 8.
    three.setProperty (ID::SNAP_TYPE_ID, 4, nullptr);
    three.removeProperty (ID::VSNAP_TYPE_ID, nullptr);
    // With sync on, the tempo label would show the host's tempo; it has to be off for the LFO's
    // own 97 to appear.
    set_01 ("cfo3_SYNC", 0.0f);
    param ("cfo3_BPM").value->set_value_01_wo_um (param ("cfo3_BPM").value->convert_to_01 (97.0f));

    auto& lfo = open_page (3);

    EXPECT_EQ (text_of ("src"), "LFO 3");
    EXPECT_EQ (text_of ("bpm"), "97");
    EXPECT_EQ (text_of ("hsnap_val"), "4");
    EXPECT_EQ (text_of ("vsnap_val"), "8");
    EXPECT_EQ (text_of ("rate_label"), TheUixBase::rate_text (param ("cfo3_RATE").value->get_ranged_value()));

    // The strip is LFO 3's, and so are the bindings.
    ASSERT_NE (lfo._block_strip_uix, nullptr);
    // The model's strips and chains count from zero while LFO numbers start at one, so LFO 3 is at
    // [2].
    EXPECT_EQ (lfo._block_strip_uix->strip_state, model->_cfo_strips[2]);
    EXPECT_EQ (widget<BlockStripWidget> ("blockchain")->_chain, model->_cfo_chains[2]);
    EXPECT_EQ (lfo._block_strip_uix->strip_id(), "cfo3");
    for (const auto* name : { "sync", "retrig", "loop", "bipolar", "poly" })
        EXPECT_TRUE (widget<SyncableButton> (name)->_sync_to.startsWith ("cfo3_")) << name;
    EXPECT_EQ (widget<LabeledSlider> ("rate")->_bound_param, model->_param_registry->get_param ("cfo3_RATE"));

    // A press on a bound switch edits LFO 3 alone.
    const float loops_1 = param ("cfo1_LOOPS").value->get_value_01();
    // Only a change is asked for, not a direction, so the test doesn't depend on the value LOOPS
    // starts with.
    const float before = param ("cfo3_LOOPS").value->get_value_01();
    click ("loop");
    EXPECT_NE (param ("cfo3_LOOPS").value->get_value_01(), before);
    EXPECT_EQ (param ("cfo1_LOOPS").value->get_value_01(), loops_1);
}

TEST_F (LfoPageWindow, GridLabelsShowTheStoredGridOrItsDefault)
{
    // An empty snap means that the property is missing from the tree, which is a different state
    // from the stored values -1 and 0.
    struct Case
    {
        std::optional<int> snap;
        const char* text;
        const char* colour;
        int cells;
    };
    // Label, colour and cell count are checked apart because they don't move together: a missing
    // grid acts like a stored 8, -1 is shown as OFF but handed to the display as -1, and 0 is
    // shown as "0" in the same dimmed colour as OFF.
    const Case cases[] = {
        { std::nullopt, "8", "lfo_snap_clr", 8 },
        { -1, "OFF", "text_off", -1 },
        { 0, "0", "text_off", 0 },
        { 16, "16", "lfo_snap_clr", 16 },
    };

    open_page (1);
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.text);
        // Both grids get the same value, so one expected text, colour and cell count serves the
        // horizontal and the vertical side.
        for (const auto& id : { ID::SNAP_TYPE_ID, ID::VSNAP_TYPE_ID })
        {
            if (c.snap)
                tree.setProperty (id, *c.snap, nullptr);
            else
                tree.removeProperty (id, nullptr);
        }
        // Grids follow the tree at once, no tick needed.
        for (const auto* label : { "hsnap_val", "vsnap_val" })
        {
            EXPECT_EQ (text_of (label), c.text);
            EXPECT_EQ (widget<TextLabel> (label)->_text_clr._name, c.colour);
        }
        EXPECT_EQ (widget<TextLabel> ("hsnap")->_text_clr._name, c.colour);
        EXPECT_EQ (widget<MSEGDisplay> ("mseg")->hsnap, c.cells);
        EXPECT_EQ (widget<MSEGDisplay> ("mseg")->vsnap, c.cells);
    }
}

TEST_F (LfoPageWindow, GridMenusOfferTheirListsAndEachPickIsOneStep)
{
    open_page (1);
    // With no horizontal grid stored, the first pick, OFF, has to write -1 where there was
    // nothing, and thus makes a step of its own.
    tree.removeProperty (ID::SNAP_TYPE_ID, nullptr);

    const juce::StringArray horizontal { "OFF", "-", "4", "8", "16", "32", "-", "3", "6", "9", "12", "-", "5",
                                         "10", "15", "20", "30", "-", "7", "14", "11", "13", "19" };
    auto vertical = horizontal;
    // "12" is at index 10, so "24" goes in at 11, before the separator that ends its group. This
    // one entry is the whole difference between the two lists.
    vertical.insert (vertical.indexOf ("12") + 1, "24");

    for (const auto* opener : { "hsnap", "hsnap_val" })
        EXPECT_EQ (texts_of (menu_of_click (opener)), horizontal) << opener;
    for (const auto* opener : { "vsnap", "vsnap_val" })
        EXPECT_EQ (texts_of (menu_of_click (opener)), vertical) << opener;

    // Each row names the widget that opens the menu, the item picked, the property and value it
    // should store, and the name of the undo step. The label and the caption of each grid take
    // turns as openers.
    struct Case
    {
        const char* opener;
        const char* item;
        juce::Identifier id;
        int value;
        const char* step;
    };
    const Case cases[] = {
        { "hsnap", "OFF", ID::SNAP_TYPE_ID, -1, "Change SNAP for MSEG" },
        { "hsnap_val", "19", ID::SNAP_TYPE_ID, 19, "Change SNAP for MSEG" },
        { "vsnap", "24", ID::VSNAP_TYPE_ID, 24, "Change VSNAP for MSEG" },
        { "vsnap_val", "OFF", ID::VSNAP_TYPE_ID, -1, "Change VSNAP for MSEG" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.item);
        // The steps are counted anew for each case, so the check is that this pick added exactly
        // one, whatever the history held before.
        const int steps = undo().getUndoDescriptions().size();
        ASSERT_TRUE (pick (menu_of_click (c.opener), c.item));
        EXPECT_EQ ((int) tree[c.id], c.value);
        EXPECT_EQ (undo().getUndoDescriptions().size(), steps + 1);
        EXPECT_EQ (undo().getUndoDescription(), c.step);
    }
    // "24" belongs to the vertical list alone, so nothing is run here and the 19 picked earlier is
    // still in place for the next check.
    EXPECT_FALSE (pick (menu_of_click ("hsnap"), "24"));
    EXPECT_EQ (text_of ("hsnap_val"), "19");
    EXPECT_EQ (text_of ("vsnap_val"), "OFF");
}

TEST_F (LfoPageWindow, FlipAndFlopMirrorTheShapeAsOneStepEach)
{
    // The ramp becomes the same falling line whether its levels or its times are mirrored, so it
    // can't tell the two buttons apart.
    const auto ramp = shape_of ({ { 0, 0, 0 }, { 1, 1, 0 } });
    // This shape can tell them apart, though only in its last point. Levels .5, 1, .5, 0, .5
    // become .5, 0, .5, 1, .5 when read backwards and also when each is taken from 1. The third
    // value of the end point differs: -1 after "flip" and 0 after "flop".
    const auto sine = shape_of ({ { 0, 0.5f, -1 }, { 0.25f, 1, 1 }, { 0.5f, 0.5f, -1 }, { 0.75f, 0, 1 }, { 1, 0.5f, 0 } });
    struct Case
    {
        const char* button;
        MSEGData before;
        MSEGData after;
        const char* step;
    };
    const Case cases[] = {
        { "flip", ramp, shape_of ({ { 0, 1, 0 }, { 1, 0, 0 } }), "Flip MSEG curve" },
        { "flop", ramp, shape_of ({ { 0, 1, 0 }, { 1, 0, 0 } }), "Flop MSEG curve" },
        { "flip", sine,
          shape_of ({ { 0, 0.5f, -1 }, { 0.25f, 0, 1 }, { 0.5f, 0.5f, -1 }, { 0.75f, 1, 1 }, { 1, 0.5f, -1 } }),
          "Flip MSEG curve" },
        { "flop", sine,
          shape_of ({ { 0, 0.5f, -1 }, { 0.25f, 0, 1 }, { 0.5f, 0.5f, -1 }, { 0.75f, 1, 1 }, { 1, 0.5f, 0 } }),
          "Flop MSEG curve" },
    };

    open_page (2);
    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.button) + " of " + juce::String (c.before.points.size()) + " points");
        // The null undo manager keeps this preparation out of the history, so the step counted
        // below is the button's alone.
        tree.setProperty (ID::MSEG_TYPE_ID, c.before.as_var(), nullptr);
        const auto stored = tree[ID::MSEG_TYPE_ID];
        const int steps = undo().getUndoDescriptions().size();

        click (c.button);
        // The button's action is queued behind the click, so the test waits for the stored shape
        // to differ from the one it put in. Checking right after the click would still see the old
        // shape.
        ASSERT_TRUE (test::run_message_loop_until ([&] { return ! (tree[ID::MSEG_TYPE_ID] == stored); }));
        EXPECT_EQ (MSEGData (tree[ID::MSEG_TYPE_ID]).points, c.after.points);
        EXPECT_EQ (widget<MSEGDisplay> ("mseg")->_mseg.points, c.after.points);
        EXPECT_EQ (undo().getUndoDescriptions().size(), steps + 1);
        EXPECT_EQ (undo().getUndoDescription(), c.step);

        // Undoing here also brings the history back to where it was, so the next case starts from
        // the same number of steps.
        ASSERT_TRUE (undo().undo());
        EXPECT_TRUE (tree[ID::MSEG_TYPE_ID] == stored);
    }

    // Without a stored shape the default ramp is mirrored.
    tree.removeProperty (ID::MSEG_TYPE_ID, nullptr);
    // Called directly instead of through a click, so there is no queue to wait for and the result
    // can be read at once.
    uix().flip_horizontally();
    EXPECT_EQ (MSEGData (tree[ID::MSEG_TYPE_ID]).points, shape_of ({ { 0, 1, 0 }, { 1, 0, 0 } }).points);
}

TEST_F (LfoPageWindow, LoopOffShowsTheOneShotLookUntilTheNextTickAfterLoopOn)
{
    // Loop is switched off before the page opens, so the first look already has to be the one-shot
    // one and not something a later change brings about.
    set_01 ("cfo1_LOOPS", 0.0f);
    open_page (1);
    auto* retrig = widget<TextToggleButton> ("retrig");
    ASSERT_NE (retrig, nullptr);
    EXPECT_TRUE (retrig->get_tooltip().contains ("ONE_SHOT"));
    EXPECT_EQ (retrig->_off_clr._name, "mseg_retrig_forced_on");

    set_01 ("cfo1_LOOPS", 1.0f);
    // The tick is called by hand: the new look is due with the next tick, and this makes the
    // moment certain instead of depending on a timer.
    lfo_page().timerCallback();
    EXPECT_EQ (retrig->get_tooltip(), "When active the LFO starts again with every note on. Click to toggle.");
    EXPECT_EQ (retrig->_off_clr._name, "text_off");

    set_01 ("cfo1_LOOPS", 0.0f);
    lfo_page().timerCallback();
    EXPECT_EQ (retrig->_off_clr._name, "mseg_retrig_forced_on");
}

TEST_F (LfoPageWindow, SyncShowsTheHostTempoAndAPickedTempoEndsItInOneStep)
{
    // The LFO's own tempo is set to 97 although sync is on, so there is a stored value that the
    // label must pass over in favour of the host's tempo.
    param ("cfo2_BPM").value->set_value_01_wo_um (param ("cfo2_BPM").value->convert_to_01 (97.0f));
    set_01 ("cfo2_SYNC", 1.0f);
    open_page (2);
    EXPECT_EQ (text_of ("bpm"), juce::String (juce::roundToInt (model->get_host_bpm())));

    for (const auto* opener : { "bpm", "bpm_txt" })
    {
        SCOPED_TRACE (opener);
        // The pick in the first round ended the sync, so it has to be switched on again before the
        // second opener is tried.
        set_01 ("cfo2_SYNC", 1.0f);
        const int steps = undo().getUndoDescriptions().size();
        const auto menu = menu_of_click (opener);
        // 180 counts every entry on the top level of the menu, separators included, since texts_of
        // turns these into texts too.
        EXPECT_EQ (texts_of (menu).size(), 180);
        ASSERT_TRUE (pick (menu, "140"));
        EXPECT_TRUE (param ("cfo2_SYNC").value->get_value_01() <= 0.5f);
        EXPECT_NEAR (param ("cfo2_BPM").value->get_ranged_value(), 140.0f, 0.01f);
        // Ending the sync and setting the tempo are two changes but must be one step. In the
        // second round the tempo is 140 already, so there the step rests on the end of the sync.
        EXPECT_EQ (undo().getUndoDescriptions().size(), steps + 1);
        EXPECT_EQ (undo().getUndoDescription(), "change LFO bpm");
        lfo_page().timerCallback();
        EXPECT_EQ (text_of ("bpm"), "140");
    }
}

TEST_F (LfoPageWindow, OnlyARightClickOnTheRateSliderOpensTheRateMenu)
{
    open_page (1);
    menus.clear();
    click ("rate");
    // That nothing happens can't be waited for as a condition, so the message loop runs for a
    // fixed 200 ms in which a queued menu would have appeared.
    test::run_message_loop_for (200);
    EXPECT_TRUE (menus.empty());

    const auto menu = menu_of_click ("rate", juce::ModifierKeys::rightButtonModifier);
    const auto from_label = menu_of_click ("rate_label");
    EXPECT_EQ (texts_of (menu), texts_of (from_label));

    // A pick sets the rate as one step and the label follows at the next tick.
    const auto names = texts_of (menu);
    // The choice is taken from the middle of the menu itself, so the test doesn't repeat the list
    // of rates. It must not fall on a separator, for which pick would return false.
    const auto choice = names[names.size() / 2];
    const int steps = undo().getUndoDescriptions().size();
    ASSERT_TRUE (pick (menu, choice));
    EXPECT_EQ (undo().getUndoDescriptions().size(), steps + 1);
    EXPECT_EQ (undo().getUndoDescription(), "set lfo rate");
    lfo_page().timerCallback();
    EXPECT_EQ (text_of ("rate_label"), TheUixBase::rate_text (param ("cfo1_RATE").value->get_ranged_value()));
}

TEST_F (LfoPageWindow, TheShapeEditorDrawsBipolarWhileBipolarIsOn)
{
    set_01 ("cfo1_BIPOLAR", 0.0f);
    open_page (1);
    auto* display = widget<MSEGDisplay> ("mseg");
    EXPECT_FALSE (display->bipolar);

    set_01 ("cfo1_BIPOLAR", 1.0f);
    // No tick is called here, unlike in other tests: the message loop runs until the display has
    // changed, so the page has to pick up the parameter's value by itself.
    ASSERT_TRUE (test::run_message_loop_until ([display] { return display->bipolar; }));
    set_01 ("cfo1_BIPOLAR", 0.0f);
    ASSERT_TRUE (test::run_message_loop_until ([display] { return ! display->bipolar; }));
}

TEST_F (LfoPageWindow, MapperBlocksOnTheStripShowTheirPanelsAndGoAsOneStep)
{
    auto& lfo = open_page (2);
    auto& strip = *lfo._block_strip_uix;
    // The blocks that the LFO starts with are removed, so the strip holds just the two added below
    // and their order is known.
    strip.strip_state->user_action_remove_all();
    undo().clearUndoHistory();

    // The menu is built anew for each block, because the first pick has already changed the strip.
    // The panels must then appear in the order of the picks, CURVE before VISUALIZER.
    for (const auto* name : { "CURVE", "VISUALIZER" })
        ASSERT_TRUE (pick (strip.create_plus_menu(), name)) << name;

    juce::StringArray shown;
    for (auto* panel : panels())
        shown.add (panel->_layout_id);
    EXPECT_EQ (shown, (juce::StringArray { "ModSysCurveBlock", "ModVisBlock" }));

    const int steps = undo().getUndoDescriptions().size();
    // Child 0 is the CURVE block, the first one added. One child remains after the pick, and
    // undoing the single step brings the count back to two.
    ASSERT_TRUE (pick (strip.create_remove_menu (strip.strip_state->_tree.getChild (0)), "REMOVE"));
    EXPECT_EQ (strip.strip_state->_tree.getNumChildren(), 1);
    EXPECT_EQ (undo().getUndoDescriptions().size(), steps + 1);
    ASSERT_TRUE (undo().undo());
    EXPECT_EQ (strip.strip_state->_tree.getNumChildren(), 2);
}

TEST_F (LfoPageWindow, AnLfoTheModelHasNoChainForShowsAnEmptyStrip)
{
    // A fourth LFO, as a stored state may bring one: no chain, no parameters, nothing to edit.
    auto fourth = lfo_tree (1).createCopy();
    fourth.setProperty (ID::MOD_SRC_INDEX, 4, nullptr);
    // This page lives on the stack and outside any window, so it gets its bounds by hand, and its
    // kit is used directly instead of the fixture's helpers, which look at the fixture's own page.
    ModSrcCfoWidget lfo (ui, fourth, ui->_undo_manager, model->_modulation_registry);
    lfo.setBounds (0, 0, 900, 360);

    EXPECT_EQ (lfo._kit.get_as<TextLabel> ("src")->_text, "LFO 4");
    EXPECT_EQ (lfo._block_strip_uix, nullptr);
    EXPECT_EQ (lfo._kit.get_as<BlockStripWidget> ("blockchain")->_chain, nullptr);
    ASSERT_NE (lfo._cfo_uix, nullptr);
    lfo.timerCallback();
    lfo._cfo_uix->flip_vertically();
    // LFO 1 still has the shape from before the flip, because only the copy was changed. Mirroring
    // it in level therefore gives what the fourth LFO should hold.
    EXPECT_EQ (MSEGData (fourth[ID::MSEG_TYPE_ID]).points,
               ModSrcCfoUix::flipped_in_level (MSEGData (lfo_tree (1)[ID::MSEG_TYPE_ID])).points);
}

TEST_F (LfoPageWindow, TheControllersGoBeforeTheWidgetsAndQueuedClicksAreDropped)
{
    open_page (1);
    const auto stored = tree[ID::MSEG_TYPE_ID];
    click ("flip");
    // The click's action is queued; the page goes before it runs.
    page.reset();
    // Gives the queued action its chance to run. If it still reached the tree after the page had
    // gone, the shape would no longer equal the stored one.
    test::run_message_loop_for (100);
    EXPECT_TRUE (tree[ID::MSEG_TYPE_ID] == stored);
}

TEST_F (LfoPageWindow, TheShapeMenuOffersSaveShapesPresetsAndTheFolder)
{
    open_page (1);
    // Opening the page must not create the folder; the first shape menu does that, as checked just
    // below.
    ASSERT_FALSE (presets.exists());

    const juce::StringArray bare { "SAVE AS PRESET ... ", "-", "SINE", "RAMP", "SQUARE", "TRI", "ADSR", "FLAT",
                                   "-", "REVEAL DIR" };
    EXPECT_EQ (texts_of (menu_of_click ("burger")), bare);
    EXPECT_TRUE (presets.isDirectory());

    // An empty file is enough, since the list goes by file names: "bass.lfo" appears as BASS, in
    // capitals and without its extension.
    ASSERT_TRUE (presets.getChildFile ("bass.lfo").create().wasOk());
    auto with_file = bare;
    // Index 8 is the place right after FLAT, so the end of the menu reads FLAT, "-", BASS, "-",
    // REVEAL DIR: the files get a group between the built-in shapes and the folder entry.
    with_file.insert (8, "-");
    with_file.insert (9, "BASS");
    EXPECT_EQ (texts_of (menu_of_click ("burger")), with_file);

    // The folder opens in the desktop's file manager; the test only records the launch.
    test::DesktopRecorder desktop;
    ASSERT_TRUE (pick (menu_of_click ("burger"), "REVEAL DIR"));
    EXPECT_EQ (desktop.targets(), juce::StringArray { presets.getFullPathName() });
    EXPECT_TRUE (fixture.errors_shown().isEmpty());

    // From here the recorder reports that the launch failed, and the same menu item has to lead to
    // one message for the user.
    desktop.starts = false;
    ASSERT_TRUE (pick (menu_of_click ("burger"), "REVEAL DIR"));
    EXPECT_EQ (fixture.errors_shown().size(), 1);
}

TEST_F (LfoPageWindow, BuiltInShapesSetTheirSwitchesAndUndoAsOneStep)
{
    struct Case
    {
        const char* item;
        float retrig_before, bipolar_before;
        float retrig_after, bipolar_after;
    };
    // A shape sets only the switches it cares about. RAMP turns BIPOLAR off and keeps RETRIG at 1
    // or at 0, which is why it is tried with both; FLAT turns both on, and ADSR turns RETRIG on
    // and BIPOLAR off.
    const Case cases[] = {
        { "RAMP", 1.0f, 1.0f, 1.0f, 0.0f },
        { "RAMP", 0.0f, 1.0f, 0.0f, 0.0f },
        { "FLAT", 0.0f, 0.0f, 1.0f, 1.0f },
        { "SINE", 0.0f, 0.0f, 0.0f, 1.0f },
        { "ADSR", 0.0f, 1.0f, 1.0f, 0.0f },
    };
    open_page (1);
    // The grid isn't part of a built-in shape, so this 5 must still be there after each pick.
    tree.setProperty (ID::SNAP_TYPE_ID, 5, nullptr);
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.item);
        set_01 ("cfo1_RETRIG", c.retrig_before);
        set_01 ("cfo1_BIPOLAR", c.bipolar_before);
        tree.setProperty (ID::MSEG_TYPE_ID, shape_of ({ { 0, 0.3f, 0 }, { 1, 0.3f, 0 } }).as_var(), nullptr);
        const auto before = snapshot();
        const int steps = undo().getUndoDescriptions().size();

        ASSERT_TRUE (pick (menu_of_click ("burger"), c.item));
        EXPECT_EQ (param ("cfo1_RETRIG").value->get_value_01(), c.retrig_after);
        EXPECT_EQ (param ("cfo1_BIPOLAR").value->get_value_01(), c.bipolar_after);
        // The expected points come from the list of built-in shapes, found by the same name as the
        // menu item.
        for (const auto& shape : LFOPresets::built_in_shapes())
            if (shape.name == c.item)
                EXPECT_EQ (MSEGData (tree[ID::MSEG_TYPE_ID]).points, MSEGData (shape.mseg).points);
        EXPECT_EQ ((int) tree[ID::SNAP_TYPE_ID], 5);
        EXPECT_EQ (undo().getUndoDescriptions().size(), steps + 1);
        EXPECT_EQ (undo().getUndoDescription(), "Change MSEG curve to " + juce::String (c.item));

        ASSERT_TRUE (undo().undo());
        // The snapshot takes in shape, grids and both switches, so a single undo has to bring all
        // of them back together.
        EXPECT_EQ (snapshot(), before);
    }
}

TEST_F (LfoPageWindow, APresetSavedWithoutGridsLoadsWithTheGridOff)
{
    open_page (1);
    tree.removeProperty (ID::SNAP_TYPE_ID, nullptr);
    tree.setProperty (ID::VSNAP_TYPE_ID, 6, nullptr);
    tree.setProperty (ID::MSEG_TYPE_ID, shape_of ({ { 0, 0.2f, 1 }, { 0.5f, 0.9f, 0 }, { 1, 0.2f, 0 } }).as_var(), nullptr);
    set_01 ("cfo1_RETRIG", 1.0f);
    set_01 ("cfo1_BIPOLAR", 0.0f);
    const auto saved_shape = tree[ID::MSEG_TYPE_ID];

    // A name that isn't empty makes the caught name window confirm at once, so the file exists as
    // soon as pick returns.
    answer = "WOBBLE";
    const int steps = undo().getUndoDescriptions().size();
    ASSERT_TRUE (pick (menu_of_click ("burger"), "SAVE AS PRESET ... "));
    ASSERT_TRUE (presets.getChildFile ("WOBBLE").existsAsFile());
    // Saving only writes a file and leaves the LFO as it was, so the history must not grow.
    EXPECT_EQ (undo().getUndoDescriptions().size(), steps);
    const auto stored = LFOPresets::read (presets.getChildFile ("WOBBLE"));
    ASSERT_TRUE (stored.ok) << stored.message;
    // The missing horizontal grid is written as -1, although the page shows a missing grid as 8;
    // the vertical one keeps its stored 6.
    EXPECT_EQ (stored.preset.snap, -1);
    EXPECT_EQ (stored.preset.vsnap, 6);

    // Grids, shape and switches are all moved away from what was saved, so every check after the
    // load shows a value that the preset brought back.
    tree.setProperty (ID::SNAP_TYPE_ID, 8, nullptr);
    tree.setProperty (ID::VSNAP_TYPE_ID, 3, nullptr);
    tree.setProperty (ID::MSEG_TYPE_ID, shape_of ({ { 0, 0, 0 }, { 1, 1, 0 } }).as_var(), nullptr);
    set_01 ("cfo1_RETRIG", 0.0f);
    set_01 ("cfo1_BIPOLAR", 1.0f);

    ASSERT_TRUE (pick (menu_of_click ("burger"), "WOBBLE"));
    EXPECT_EQ (undo().getUndoDescription(), "Change MSEG curve to WOBBLE");
    EXPECT_EQ ((int) tree[ID::SNAP_TYPE_ID], -1);
    EXPECT_EQ (text_of ("hsnap_val"), "OFF");
    EXPECT_EQ ((int) tree[ID::VSNAP_TYPE_ID], 6);
    EXPECT_EQ (MSEGData (tree[ID::MSEG_TYPE_ID]).points, MSEGData (saved_shape).points);
    EXPECT_EQ (param ("cfo1_RETRIG").value->get_value_01(), 1.0f);
    EXPECT_EQ (param ("cfo1_BIPOLAR").value->get_value_01(), 0.0f);
}

TEST_F (LfoPageWindow, APresetWithoutSwitchesOrGridsLeavesThemAsTheyAre)
{
    open_page (1);
    // The root has the right type but holds a shape and nothing else: no grids and no switches.
    // The values set below must come through the load unchanged.
    write_preset ("bass.lfo", juce::ValueTree ("LFO", { { "MSEG", shape_of ({ { 0, 1, 0 }, { 1, 0, 0 } }).as_var() } }));
    set_01 ("cfo1_RETRIG", 1.0f);
    set_01 ("cfo1_BIPOLAR", 0.0f);
    tree.setProperty (ID::SNAP_TYPE_ID, 12, nullptr);

    ASSERT_TRUE (pick (menu_of_click ("burger"), "BASS"));
    EXPECT_EQ (undo().getUndoDescription(), "Change MSEG curve to BASS");
    EXPECT_EQ (MSEGData (tree[ID::MSEG_TYPE_ID]).points, shape_of ({ { 0, 1, 0 }, { 1, 0, 0 } }).points);
    EXPECT_EQ (param ("cfo1_RETRIG").value->get_value_01(), 1.0f);
    EXPECT_EQ (param ("cfo1_BIPOLAR").value->get_value_01(), 0.0f);
    EXPECT_EQ ((int) tree[ID::SNAP_TYPE_ID], 12);
}

TEST_F (LfoPageWindow, TheSaveOffersThePatchNameNumberedWhenTaken)
{
    open_page (1);
    // The patch name is given in mixed case and offered in capitals. The answer stays empty in
    // this test, so both saves are cancelled after their suggestion.
    model->_state->set_and_validate_patch_name ("Warm pad", false);
    ASSERT_TRUE (pick (menu_of_click ("burger"), "SAVE AS PRESET ... "));
    // Takes the offered name, so the second save has to find a free one and adds "(2)".
    ASSERT_TRUE (presets.getChildFile ("WARM PAD").create().wasOk());
    ASSERT_TRUE (pick (menu_of_click ("burger"), "SAVE AS PRESET ... "));
    EXPECT_EQ (suggestions, (juce::StringArray { "WARM PAD", "WARM PAD(2)" }));
    // Cancelled both times: nothing was written.
    EXPECT_EQ (LFOPresets::list (presets).size(), 1);
}

TEST_F (LfoPageWindow, AFailedSaveKeepsWhatWasThereAndSaysSo)
{
    open_page (1);
    // create also makes the folders above the file, so TAKEN is now a folder with something in it,
    // and a preset of that name can't be written without destroying it.
    ASSERT_TRUE (presets.getChildFile ("TAKEN/keep").create().wasOk());
    // One name of a folder that exists, one that points to the parent folder, one with a path
    // separator and one that is empty.
    const juce::StringArray refused { "TAKEN", "..", "A/B", "" };
    for (const auto& name : refused)
    {
        SCOPED_TRACE (name);
        const int shown = fixture.errors_shown().size();
        // save_preset is called directly, without menu or name window, so that each name reaches
        // it exactly as written here.
        EXPECT_FALSE (uix().save_preset (name));
        EXPECT_EQ (fixture.errors_shown().size(), shown + 1);
    }
    EXPECT_TRUE (presets.getChildFile ("TAKEN/keep").existsAsFile());
    EXPECT_EQ (LFOPresets::list (presets).size(), 0);
    // "A/B" must not be taken as a path, which would leave a folder A behind.
    EXPECT_FALSE (presets.getChildFile ("A").exists());
}

TEST_F (LfoPageWindow, PresetsThatAreNoPresetLeaveTheLfoAloneAndSayWhy)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    open_page (1);
    // Each file is bad in its own way: a root of another type, a grid that is not a number, a grid
    // far beyond the range of an int, bytes that are no tree at all, and 50 MB of zeros.
    write_preset ("WRONG ROOT", juce::ValueTree ("OSC", { { "SNAP", 4 } }));
    write_preset ("NAN SNAP", juce::ValueTree ("LFO", { { "SNAP", nan } }));
    write_preset ("HUGE SNAP", juce::ValueTree ("LFO", { { "SNAP", 1.0e300 } }));
    ASSERT_TRUE (presets.getChildFile ("CORRUPT").replaceWithText ("no tree in here"));
    juce::MemoryBlock huge;
    huge.setSize (size_t (50) * 1024 * 1024, true);
    ASSERT_TRUE (presets.getChildFile ("HUGE").replaceWithData (huge.getData(), huge.getSize()));

    for (const auto* name : { "WRONG ROOT", "NAN SNAP", "HUGE SNAP", "CORRUPT", "HUGE" })
    {
        SCOPED_TRACE (name);
        const auto before = snapshot();
        const int steps = undo().getUndoDescriptions().size();
        const int shown = fixture.errors_shown().size();
        // A new capture for each file, started before the pick, so the reason must be logged for
        // this very load and not for an earlier one.
        test::LogCapture log;

        // pick returns true because the item exists and its action ran; that the load itself
        // failed shows only in what follows.
        ASSERT_TRUE (pick (menu_of_click ("burger"), name));
        EXPECT_EQ (snapshot(), before);
        EXPECT_EQ (undo().getUndoDescriptions().size(), steps);
        // An ASSERT, because the next line reads the entry at index shown, which exists only if a
        // message was added.
        ASSERT_EQ (fixture.errors_shown().size(), shown + 1);
        const auto reason = fixture.errors_shown()[shown];
        EXPECT_TRUE (reason.startsWith ("Cant read LFO as reading value tree failed. ")) << reason;
        EXPECT_TRUE (reason.contains (name)) << reason;
        EXPECT_TRUE (log.texts().joinIntoString ("\n").contains (reason)) << log.texts().joinIntoString ("\n");
    }
}

TEST_F (LfoPageWindow, AnOverLongShapeLoadsItsFirstPointsAndSaysSo)
{
    open_page (1);
    // The stored form is a tag, the number of points and then the points, each of them a tag with
    // time, level and third value.
    juce::Array<juce::var> form { MSEGData::shape_tag, 100000 };
    // The first 4096 points run from time 0 to exactly 1 (i = 4095 gives 4095 / 4095.0), and the
    // rest all sit at 1. Cut after 4096 points, the shape is still complete.
    for (int i = 0; i < 100000; ++i)
        form.add (juce::Array<juce::var> { MSEGData::point_tag, i < 4096 ? i / 4095.0 : 1.0, i % 2, 0 });
    write_preset ("LONG", juce::ValueTree ("LFO", { { "MSEG", form } }));

    const int shown = fixture.errors_shown().size();
    ASSERT_TRUE (pick (menu_of_click ("burger"), "LONG"));
    EXPECT_EQ (MSEGData (tree[ID::MSEG_TYPE_ID]).points.size(), MSEGData::max_points);
    // The load succeeds and is an undo step, and yet the user gets one message with the limit in
    // it.
    ASSERT_EQ (fixture.errors_shown().size(), shown + 1);
    EXPECT_TRUE (fixture.errors_shown()[shown].contains ("4096"));
    EXPECT_EQ (undo().getUndoDescription(), "Change MSEG curve to LONG");
}

TEST_F (LfoPageWindow, AMenuClosedWithoutAChoiceChangesNothing)
{
    open_page (1);
    // Without the test's hook the page shows real menus on the display, which is what can be
    // closed without a choice.
    uix()._tested_menus = nullptr;
    const auto before = snapshot();
    const int steps = undo().getUndoDescriptions().size();

    for (const auto* opener : { "burger", "hsnap_val", "vsnap", "bpm", "rate_label" })
    {
        SCOPED_TRACE (opener);
        click (opener);
        // Opening and closing both take turns of the message loop, so each is waited for. The
        // count must be back at zero before the next opener is clicked, or that click would meet
        // the old menu.
        ASSERT_TRUE (test::run_message_loop_until (
            [] { return juce::ModalComponentManager::getInstance()->getNumModalComponents() > 0; }));
        juce::PopupMenu::dismissAllActiveMenus();
        ASSERT_TRUE (test::run_message_loop_until (
            [] { return juce::ModalComponentManager::getInstance()->getNumModalComponents() == 0; }));
    }
    EXPECT_EQ (snapshot(), before);
    EXPECT_EQ (undo().getUndoDescriptions().size(), steps);
}

TEST_F (LfoPageWindow, ThePageTickNeverWaitsForTheStateLockWhileVoicesPlay)
{
    auto& lfo = open_page (2);
    set_01 ("cfo2_POLY", 1.0f);
    auto& strip = *lfo._block_strip_uix;
    // The strip is cut down to two known blocks, so the count of panels checked below is certain.
    strip.strip_state->user_action_remove_all();
    for (const auto* name : { "CURVE", "VISUALIZER" })
        ASSERT_TRUE (pick (strip.create_plus_menu(), name)) << name;

    const auto shown = panels();
    ASSERT_EQ (shown.size(), 2);
    auto* display = widget<MSEGDisplay> ("mseg");

    test::PlayingVoices voices (*fixture.instance.processor);
    // The voices must be running before the lock is taken, so that the ticks below meet live
    // voices from the start.
    ASSERT_TRUE (test::run_message_loop_until ([&voices] { return voices.all_playing(); }));

    {
        // The lock is held for the whole of this scope and released at its closing brace. The
        // page, its panels and the phase dots are ticked by hand, so each of these calls happens
        // while it is held; one that needed the lock could not finish normally.
        const test::HeldStateLock held (model->_state_lock);
        for (int tick = 0; tick < 5; ++tick)
        {
            lfo_page().timerCallback();
            for (auto* panel : shown)
                panel->timerCallback();
            display->update_phase_dots();
        }
    }

    // The dots came from the running voices' phases, which the audio thread moved meanwhile.
    EXPECT_GT (display->_dots.size(), 0);
}

} // namespace mod_src_cfo_widget_test
} // namespace tlvn
