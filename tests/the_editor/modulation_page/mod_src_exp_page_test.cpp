// The expression and MIDI source pages on a real instance with its editor open, in a window of
// their own: the input a page shows and writes lives in the instance's synth setup (expression
// sources) or in the source's tree (MIDI sources), and the live source reads it.

#include "the_editor/modulation_page/mod_src_exp_page.h"

#include "blocks/block_strip_state.h"
#include "core/cc_names.h"
#include "core/the_vst.h"
#include "modulation/linear_curve.h"
#include "modulation/linear_curve_data.h"
#include "modulation/mod_src_exp.h"
#include "modulation/mod_src_provider.h"
#include "modulation/mod_strip_state.h"
#include "state/ids.h"
#include "state/lock_with_counter.h"
#include "state/setup.h"
#include "state/tlvn_undo_manager.h"
#include "support/held_state_lock.h"
#include "support/log_capture.h"
#include "support/menu_lines.h"
#include "support/open_menu.h"
#include "support/playing_voices.h"
#include "support/source_page_fixture.h"
#include "the_editor/modulation_page/mod_src_midi_page.h"
#include "the_editor/sound_pages/block_strip_uix.h"
#include "the_editor/sound_pages/block_strip_widget.h"
#include "the_editor/sound_pages/block_widget.h"
#include "the_editor/the_ui.h"
#include "the_plugin/the_model.h"
#include "ui_kit/component_observer.h"
#include "ui_kit/layoutable.h"
#include "widgets/modulation_editors/linear_curve_widget.h"
#include "widgets/text_label.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <gtest/gtest.h>

#include <limits>
#include <optional>
#include <vector>

namespace tlvn
{
namespace mod_src_exp_page_test
{

/** A menu the page opened, with the options it would have been shown with. */
struct CaughtMenu
{
    // Both members are copies, so an item can be run and the options read even after the page that
    // made them is gone.
    juce::PopupMenu menu;
    juce::PopupMenu::Options options;
};

/** Runs the action of the item at the path of texts; false when there is none. */
bool pick (const juce::PopupMenu& menu, const juce::StringArray& path)
{
    // Each text of the path goes one level deeper: { "CC", "CC 74 (SLIDE)" } finds the item in the
    // submenu of CC, and a path of one text stays on the top level.
    const auto* item = test::find_menu_item (menu, path);
    if (item == nullptr || item->action == nullptr)
        return false;
    item->action();
    return true;
}

// One fixture serves both kinds of page, expression and MIDI, which share widget names such as
// "midi_src" and "curve_edit". A page has to be shown before kit, widget, shown or menu_of_click
// is used. The setup helpers and live_source read the instance itself and need no page.
class ExpPageWindow : public test::SourcePageTest
{
protected:
    // The strip state holds sources of several types, so the type is checked as well as the index.
    // The result is a handle on the live data, or an invalid tree with a recorded failure when
    // there is none.
    juce::ValueTree exp_tree (int n)
    {
        for (const auto& tree : model->_mod_strip_state->get_value_tree())
            if (tree.hasType (ID::EXPRESSION_TYPE_ID) && (int) tree[ID::MOD_SRC_INDEX] == n)
                return tree;
        ADD_FAILURE() << "no expression source " << n;
        return {};
    }

    /** Shows the page in a window with its menus caught. */
    template <typename Page>
    Page& show (std::unique_ptr<Page> made)
    {
        // The reference is taken before the move below, after which made is empty.
        auto& shown = *made;
        // Set before the page goes into its window, so no menu can reach the screen unless a test
        // clears the hook itself.
        shown._tested_menus = [this] (juce::PopupMenu& menu, const juce::PopupMenu::Options& options) {
            menus.push_back ({ menu, options });
        };
        show_page (std::move (made));
        return shown;
    }

    ModSrcExpWidget& open_page (int n)
    {
        return show (std::make_unique<ModSrcExpWidget> (ui, exp_tree (n), ui->_undo_manager, model->_modulation_registry));
    }

    UiKit& kit()
    {
        // The pointer cast is a question, and a page of the other kind goes on to the next line.
        // There the cast is to a reference and throws std::bad_cast if the page is neither of the
        // two.
        if (auto* exp = dynamic_cast<ModSrcExpWidget*> (page.get()))
            return exp->_kit;
        return dynamic_cast<ModSrcMidi2Widget&> (*page)._kit;
    }

    template <typename T>
    T* widget (const juce::String& name)
    {
        return kit().get_as<T> (name);
    }

    juce::String shown() { return widget<TextLabel> ("midi_src")->_text; }

    /** Waits for the page's posted refresh to show the text. */
    void expect_shown (const juce::String& text)
    {
        // The label follows the setup through a posted message, so its text is waited for; when
        // time runs out, the failure shows both the text found and the one expected.
        EXPECT_TRUE (test::run_message_loop_until ([&] { return shown() == text; })) << shown() << " for " << text;
    }

    /** Clicks the widget through the window and waits for the menu the click opens. */
    CaughtMenu menu_of_click (const juce::String& name, juce::ModifierKeys mods = juce::ModifierKeys::leftButtonModifier)
    {
        // Emptied first, so that the wait below can be ended only by the menu of this click.
        menus.clear();
        auto* c = widget<juce::Component> (name);
        if (c == nullptr)
        {
            ADD_FAILURE() << "no " << name;
            return {};
        }
        window->click (window->at (*c, c->getLocalBounds().toFloat().getCentre()), mods);
        if (! test::run_message_loop_until ([this] { return ! menus.empty(); }))
        {
            ADD_FAILURE() << "no menu from " << name;
            return {};
        }
        return menus.back();
    }

    TheSetup& setup() { return *model->_setups._the_setup; }
    tlvn::Setup& synth_setup() { return *model->_setups._synth_setup; }
    // Reads the raw property, past the ranges and types that the setup's own accessors may apply.
    // A key that isn't there gives a void var, which converts to 0.
    juce::var stored (const char* key) { return synth_setup().get_value_tree()[key]; }

    std::shared_ptr<ModSrcExp> live_source (int n)
    {
        // Null when there is no source of that name or when it is of another class, so callers
        // check it before use.
        return std::dynamic_pointer_cast<ModSrcExp> (model->_mod_src_provider->find_mod_src ("EXP_" + juce::String (n)));
    }

    std::vector<CaughtMenu> menus;
};

TEST_F (ExpPageWindow, AChoiceWritesTheSetupAtOnceWithoutAnUndoStep)
{
    struct Case
    {
        int source;
        juce::StringArray item;
        int mode;
        int cc;
        const char* shown;
    };
    // All rows run on the same instance and build on one another: the third expects controller 74
    // for E1 only because the second stored it. MODWHEEL has no mode of its own; it is mode 6 with
    // controller 1.
    const Case cases[] = {
        { 3, { "MODWHEEL" }, 6, 1, "MODWHEEL" },
        { 1, { "CC", "CC 74 (SLIDE)" }, 6, 74, "CC 74 (SLIDE)" },
        { 1, { "PRESSURE" }, 0, 74, "PRESSURE" }, // an input without a controller keeps the stored one
        { 2, { "GLIDE" }, 3, 1, "GLIDE" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.item.joinIntoString (" > ") + " on E" + juce::String (c.source));
        open_page (c.source);
        const auto prefix = "E" + juce::String (c.source);
        ASSERT_TRUE (pick (menu_of_click ("midi_src").menu, c.item));

        // The setup and the live source have it before the page shows it.
        EXPECT_EQ ((int) stored ((prefix + "Mode").toRawUTF8()), c.mode);
        EXPECT_EQ ((int) stored ((prefix + "CC").toRawUTF8()), c.cc);
        auto source = live_source (c.source);
        ASSERT_NE (source, nullptr);
        EXPECT_EQ (source->_mode.load(), c.mode);
        EXPECT_EQ (source->_cc.load(), c.cc);
        EXPECT_TRUE (synth_setup().is_modified());
        expect_shown (c.shown);
    }
    EXPECT_EQ (undo().getUndoDescriptions().size(), 0);
    EXPECT_FALSE (undo().canUndo());
}

TEST_F (ExpPageWindow, AnyButtonOnTheInputOrTheBurgerOpensTheMenuSizedByTheEditor)
{
    // The height of the menu's items depends on the editor's size; the 20 expected below belongs
    // to a height of 600.
    ui->setSize (960, 600);
    ASSERT_EQ (ui->getHeight(), 600);
    open_page (2);
    const juce::StringArray top { "VELOCITY", "PRESSURE", "MODWHEEL", "SLIDE", "PRESSLIDE", "--", "CC >" };

    for (const auto* opener : { "midi_src", "src_burger" })
        for (const auto button : { juce::ModifierKeys::leftButtonModifier, juce::ModifierKeys::rightButtonModifier })
        {
            SCOPED_TRACE (juce::String (opener) + " " + juce::String (button));
            const auto caught = menu_of_click (opener, button);
            const auto lines = test::menu_lines (caught.menu);
            // Only the first seven lines are compared, up to and including "CC >"; the lines of
            // the CC submenu are left out.
            for (int i = 0; i < top.size(); ++i)
                EXPECT_EQ (lines[i], top[i]);
            EXPECT_EQ (caught.options.getStandardItemHeight(), 20);
            // Even when the burger opened it, the menu is attached to the input's label.
            EXPECT_EQ (caught.options.getTargetComponent(), widget<juce::Component> ("midi_src"));
        }
}

TEST_F (ExpPageWindow, TheMenuOnTheScreenReplacesAnOpenMenuAndItsPickLands)
{
    auto& exp = open_page (1);
    // Without the hook the page's menu really opens on the display, which is the only way to see
    // it take the place of another.
    exp._tested_menus = nullptr;

    juce::PopupMenu other;
    other.addItem ("SOMETHING ELSE", [] {});
    other.showMenuAsync (juce::PopupMenu::Options().withTargetComponent (widget<juce::Component> ("midi_src")));
    ASSERT_TRUE (test::run_message_loop_until ([] { return test::open_menu_texts().contains ("SOMETHING ELSE"); }));

    // The press reaches the page as the burger's observer reports it: a press sent through the
    // window would meet the open menu's modal state first, which dismisses that menu itself.
    auto* burger = widget<Layoutable> ("src_burger");
    ASSERT_NE (burger, nullptr);
    burger->_observer._on_mouse_down.emit();
    ASSERT_TRUE (test::run_message_loop_until ([] { return test::open_menu_texts().contains ("SLIDE"); }));
    EXPECT_FALSE (test::open_menu_texts().contains ("SOMETHING ELSE"));

    ASSERT_TRUE (test::pick_in_open_menu ("SLIDE"));
    // A pick in a real menu is delivered by the message loop, so the write to the setup has to be
    // waited for.
    ASSERT_TRUE (test::run_message_loop_until ([this] { return (int) stored ("E1Mode") == 2; }));
    expect_shown ("SLIDE");
}

TEST_F (ExpPageWindow, APageGoneWhileItsMenuIsOpenIsNeverCalled)
{
    open_page (2);
    const auto caught = menu_of_click ("midi_src");
    const auto before = stored ("E2Mode");
    // The caught copy of the menu outlives the page. Its action can still be run, so pick returns
    // true, but with the page gone it must leave the setup alone.
    page.reset();
    ASSERT_TRUE (pick (caught.menu, { "SLIDE" }));
    EXPECT_TRUE (stored ("E2Mode") == before);
}

TEST_F (ExpPageWindow, AnOpenPageFollowsTheSetupFromAFileAndFromElsewhere)
{
    const auto file = TheVST::get_user_setup_files_dir().getChildFile ("PLAYER.synsetup");
    ASSERT_TRUE (file.getParentDirectory().createDirectory().wasOk());
    // The file is saved with controller 74 and mode 6. The mode is then set to 1, so the open page
    // starts at VELOCITY and loading the file is a change it has to notice.
    setup().e2_cc.set (74);
    setup().e2_mode.set (6);
    ASSERT_TRUE (synth_setup().save_as_file (file, true).isNotEmpty());
    ASSERT_TRUE (file.existsAsFile());
    setup().e2_mode.set (1);

    open_page (2);
    EXPECT_EQ (shown(), "VELOCITY");

    synth_setup().load_from_file (file);
    expect_shown ("CC 74 (SLIDE)");

    // The setup page writes the same values.
    setup().e2_mode.set (5);
    // LIFT isn't among the top entries of the page's own menu, but a value set from elsewhere
    // still has to be shown by its name.
    expect_shown ("LIFT");
    EXPECT_EQ (undo().getUndoDescriptions().size(), 0);
}

TEST_F (ExpPageWindow, AStoredInputOutOfRangeShowsTheNearestAndWritesNothing)
{
    struct Case
    {
        juce::var mode;
        juce::var cc;
        juce::String shown;
    };
    // Mode 12 is too high and shows PRESSLIDE, while -4 and a text that is no number both end at
    // PRESSURE. Controller 0 is shown as 1, the MODWHEEL, and 500 as 127, which is entry 126 of
    // the list. Neighbouring rows expect different texts, so the wait can't be met by what the row
    // before left on the label.
    const Case cases[] = {
        { 12, 1, "PRESSLIDE" },
        { -4, 1, "PRESSURE" },
        { 6, 0, "MODWHEEL" },
        { 6, 500, CCNames::cc_short_names_list()[126].toUpperCase() },
        { "nonsense", 1, "PRESSURE" },
    };
    open_page (1);
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.shown);
        synth_setup().set_var ("E1Mode", c.mode);
        synth_setup().set_var ("E1CC", c.cc);
        expect_shown (c.shown);
        // Compared as raw values: the page limits what it shows, but the 12 or the "nonsense" in
        // the setup stays as it was.
        EXPECT_TRUE (stored ("E1Mode") == c.mode);
        EXPECT_TRUE (stored ("E1CC") == c.cc);
    }
}

TEST_F (ExpPageWindow, ACurveEditIsOneUndoStepOnTheSetupAndReachesTheSource)
{
    // Without mapper blocks the source's value is its input through the curve.
    model->_exp_strips[0]->user_action_remove_all();
    undo().clearUndoHistory();
    auto source = live_source (1);
    ASSERT_NE (source, nullptr);
    const int global = source->_mapper.get_global_slot();
    // The input is fixed at 0.5 in the global slot, so any change in the mapped result comes from
    // the curve.
    source->_mapper.set_slot (global, 0.5f);
    const auto through_source = [&] { return source->_mapper.map_slot (global, nullptr); };
    // A second curve is built from the stored data at each call, which gives the value that the
    // live source should reach if it has taken over the edit.
    const auto through_stored = [&] { return LinearCurve (synth_setup().get_value_tree(), nullptr, "E1Curve").map_value (0.5f); };

    open_page (1);
    const auto before = stored ("E1Curve");
    const float unedited = through_source();
    auto* curve = widget<LinearCurveWidget> ("curve_edit");
    ASSERT_NE (curve, nullptr);
    ASSERT_GT (curve->getWidth(), 20);

    // The press at half the width adds a point, and the drag moves this same point to 0.4 of the
    // width. Together with the two ends that makes three points, and the whole gesture is one undo
    // step.
    curve->press ({ curve->getWidth() * 0.5f, curve->getHeight() * 0.2f });
    curve->drag ({ curve->getWidth() * 0.4f, curve->getHeight() * 0.1f });
    curve->release();

    EXPECT_EQ (undo().getUndoDescriptions().size(), 1);
    EXPECT_EQ (LinearCurveData (stored ("E1Curve")).xs.size(), 3);
    EXPECT_NE (through_source(), unedited);
    EXPECT_EQ (through_source(), through_stored());

    ASSERT_TRUE (undo().undo());
    EXPECT_TRUE (stored ("E1Curve") == before);
    EXPECT_EQ (through_source(), unedited);
}

TEST_F (ExpPageWindow, AnUnreadableSetupCurveShowsStraightAndStaysUntilEdited)
{
    // The stored form is a marker, the number of points and then x and y of each point. Here the
    // first point's y is not a number, which makes the curve unreadable; the six entries are
    // counted again below to see that it wasn't rewritten.
    const juce::Array<juce::var> nan_curve { LinearCurveData::stored_form_marker, 2, 0.0, std::numeric_limits<double>::quiet_NaN(),
                                             1.0, 1.0 };
    synth_setup().set_var ("E2Curve", nan_curve);
    const int shown_before = fixture.errors_shown().size();

    open_page (2);
    auto* curve = widget<LinearCurveWidget> ("curve_edit");
    ASSERT_EQ (fixture.errors_shown().size(), shown_before + 1);
    EXPECT_EQ (fixture.errors_shown()[shown_before], LinearCurveWidget::unreadable_msg);
    EXPECT_EQ (curve->read_curve().ys, (juce::Array<float> { 0.0f, 1.0f }));
    // Drawing the curve must not write the straight replacement back, so the page gets time to
    // paint before the stored value is looked at again.
    curve->repaint();
    test::run_message_loop_for (100);
    EXPECT_EQ (stored ("E2Curve").size(), 6);
    EXPECT_FALSE (LinearCurveData::is_readable (stored ("E2Curve")));

    // A press and release is an edit, and only then does a readable curve take the place of the
    // stored one.
    curve->press ({ curve->getWidth() * 0.5f, curve->getHeight() * 0.2f });
    curve->release();
    EXPECT_TRUE (LinearCurveData::is_readable (stored ("E2Curve")));
}

TEST_F (ExpPageWindow, TheStripIsTheSourcesMapperChain)
{
    auto& exp = open_page (2);
    ASSERT_NE (exp._block_strip_uix, nullptr);
    // The model's lists count from zero and the sources from one, so E2 has its strip and chain at
    // [1], while the page's own index stays 2.
    EXPECT_EQ (exp._block_strip_uix->strip_state, model->_exp_strips[1]);
    EXPECT_EQ (exp._block_strip_uix->strip_id(), "exp2");
    EXPECT_EQ (widget<BlockStripWidget> ("blockchain")->_chain, model->_exp_chains[1]);
    EXPECT_EQ (exp._index, 2);
}

TEST_F (ExpPageWindow, AFourthSourceShowsAnEmptyPageWritesNothingAndSaysSoOnce)
{
    // A copy of E1's tree under a number that the setup has no values for; changing the copy
    // leaves E1 itself as it is.
    auto fourth = exp_tree (1).createCopy();
    fourth.setProperty (ID::MOD_SRC_INDEX, 4, nullptr);
    // createCopy is needed because a plain handle would follow every change and so would equal the
    // setup whatever the page wrote.
    const auto setup_before = synth_setup().get_value_tree().createCopy();
    // Started before the page is made, so that an error reported during construction is caught as
    // well.
    test::LogCapture log;

    auto& exp = show (std::make_unique<ModSrcExpWidget> (ui, fourth, ui->_undo_manager, model->_modulation_registry));
    EXPECT_EQ (shown(), "");
    EXPECT_EQ (exp._block_strip_uix, nullptr);
    EXPECT_EQ (widget<BlockStripWidget> ("blockchain")->_chain, nullptr);
    const auto errors = log.static_errors_but_missing_colours();
    ASSERT_EQ (errors.size(), 1) << errors.joinIntoString ("\n");
    EXPECT_TRUE (errors[0].contains ("expression source 4")) << errors[0];

    // The menu still opens and its item has an action, but there is nowhere to store the choice.
    ASSERT_TRUE (pick (menu_of_click ("midi_src").menu, { "SLIDE" }));
    auto* curve = widget<LinearCurveWidget> ("curve_edit");
    curve->press ({ curve->getWidth() * 0.5f, curve->getHeight() * 0.2f });
    curve->release();
    exp.timerCallback();
    // A refresh of the label would be posted, so the message loop runs for a moment before setup,
    // text and history are checked.
    test::run_message_loop_for (50);
    EXPECT_TRUE (synth_setup().get_value_tree().isEquivalentTo (setup_before));
    EXPECT_EQ (shown(), "");
    EXPECT_FALSE (undo().canUndo());
}

TEST_F (ExpPageWindow, ThePageTickNeverWaitsForTheStateLockWhileVoicesPlay)
{
    auto& exp = open_page (1);
    auto& strip = *exp._block_strip_uix;
    strip.strip_state->user_action_remove_all();
    for (const auto* name : { "CURVE", "VISUALIZER" })
    {
        // The menu is built again for each block, since the first pick has changed the strip it
        // belongs to.
        const auto menu = strip.create_plus_menu();
        ASSERT_TRUE (pick (menu, { name })) << name;
    }

    juce::Array<BlockWidget*> panels;
    std::function<void (juce::Component&)> walk = [&] (juce::Component& c) {
        for (auto* child : c.getChildren())
        {
            if (auto* panel = dynamic_cast<BlockWidget*> (child))
                panels.add (panel);
            walk (*child);
        }
    };
    walk (*widget<BlockStripWidget> ("blockchain"));
    ASSERT_EQ (panels.size(), 2);

    test::PlayingVoices voices (*fixture.instance.processor);
    ASSERT_TRUE (test::run_message_loop_until ([&voices] { return voices.all_playing(); }));

    {
        // The lock is held until the end of this scope, so the page's tick, those of both panels
        // and the refresh of the input label all run while it is taken.
        const test::HeldStateLock held (model->_state_lock);
        for (int tick = 0; tick < 5; ++tick)
        {
            exp.timerCallback();
            for (auto* panel : panels)
                panel->timerCallback();
            exp.update_source_in_ui();
        }
    }
    EXPECT_EQ (shown(), "VELOCITY");
}

//==============================================================================================
/** A MIDI source as a foreign state brings one: its input in its own tree. */
juce::ValueTree midi_tree (int n, std::optional<int> mode, int cc)
{
    // The tree belongs to no parent, so nothing the page does to it reaches the model's own
    // sources. An empty mode leaves the property out altogether, which is not the same as storing
    // mode 0.
    juce::ValueTree tree (ID::MIDI_TYPE_ID);
    tree.setProperty (ID::MOD_SRC_INDEX, n, nullptr);
    if (mode)
        tree.setProperty (ID::MIDI_SOURCE_TYPE_ID, *mode, nullptr);
    tree.setProperty (ID::MIDI_CC_NUM_TYPE_ID, cc, nullptr);
    return tree;
}

TEST_F (ExpPageWindow, AMidiSourcesChoiceIsOneUndoStepOnItsTree)
{
    struct Case
    {
        juce::StringArray item;
        int mode;
        int cc;
        const char* shown;
    };
    // The list starts with controller 1, so entry 10 is controller 11, the one that midi_tree is
    // given below.
    const auto eleven = CCNames::cc_short_names_list()[10].toUpperCase();
    // A null text stands for the name of controller 11, which is only known at run time. The
    // second row picks the very input that the tree starts with.
    const Case cases[] = {
        { { "SLIDE" }, 2, 11, "SLIDE" },
        { { "CC", eleven }, 6, 11, nullptr },
        { { "CC", "CC 74 (SLIDE)" }, 6, 74, "CC 74 (SLIDE)" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.item.joinIntoString (" > "));
        // Every row gets a new tree at mode 6 with controller 11, so no row depends on what an
        // earlier one picked.
        auto tree = midi_tree (2, 6, 11);
        show (std::make_unique<ModSrcMidi2Widget> (ui, tree, ui->_undo_manager, model->_modulation_registry));
        EXPECT_EQ (shown(), eleven);
        const int steps = undo().getUndoDescriptions().size();

        ASSERT_TRUE (pick (menu_of_click ("src_burger").menu, c.item));
        EXPECT_EQ ((int) tree[ID::MIDI_SOURCE_TYPE_ID], c.mode);
        EXPECT_EQ ((int) tree[ID::MIDI_CC_NUM_TYPE_ID], c.cc);
        EXPECT_EQ (shown(), c.shown != nullptr ? juce::String (c.shown) : eleven);
        // The row that picks controller 11 again ends here: with no change there is no step to
        // count and nothing to undo.
        if (c.mode == 6 && c.cc == 11)
            continue; // nothing changed: no step
        // Mode and controller are two properties but have to change in one step, so the single
        // undo below brings both back.
        EXPECT_EQ (undo().getUndoDescriptions().size(), steps + 1);
        EXPECT_EQ (undo().getUndoDescription(), "Change midi-source for Midi 2");

        ASSERT_TRUE (undo().undo());
        EXPECT_EQ ((int) tree[ID::MIDI_SOURCE_TYPE_ID], 6);
        EXPECT_EQ ((int) tree[ID::MIDI_CC_NUM_TYPE_ID], 11);
        EXPECT_EQ (shown(), eleven);
    }
}

TEST_F (ExpPageWindow, AMidiPageDrawsInTheModulationColourAndReadsAMissingInputAsPressure)
{
    auto tree = midi_tree (1, std::nullopt, 1);
    // midi_tree stores a controller in any case, so it is taken out here; the tree then has
    // neither mode nor controller, and the page has to fall back to PRESSURE.
    tree.removeProperty (ID::MIDI_CC_NUM_TYPE_ID, nullptr);
    test::LogCapture log;
    auto& midi = show (std::make_unique<ModSrcMidi2Widget> (ui, tree, ui->_undo_manager, model->_modulation_registry));

    EXPECT_EQ (shown(), "PRESSURE");
    EXPECT_EQ (widget<LinearCurveWidget> ("curve_edit")->_line_clr._name, "mod_block_acc");
    EXPECT_EQ (widget<TextLabel> ("midi_src")->_text_clr._name, "mod_block_acc");
    EXPECT_EQ (midi._block_strip_uix, nullptr);
    EXPECT_EQ (widget<BlockStripWidget> ("blockchain")->_chain, nullptr);
    const auto errors = log.static_errors_but_missing_colours();
    ASSERT_EQ (errors.size(), 1) << errors.joinIntoString ("\n");
    EXPECT_TRUE (errors[0].contains ("MIDI 1")) << errors[0];

    // The curve is the source's own, an undo step of the patch.
    auto* curve = widget<LinearCurveWidget> ("curve_edit");
    // The press adds a point between the two ends, which gives three. Unlike the curve of an
    // expression source, which is kept in the setup, this one is written into the source's own
    // tree.
    curve->press ({ curve->getWidth() * 0.5f, curve->getHeight() * 0.2f });
    curve->release();
    EXPECT_EQ (LinearCurveData (tree[ID::LINEAR_CURVE]).xs.size(), 3);
    EXPECT_TRUE (undo().canUndo());
}

} // namespace mod_src_exp_page_test
} // namespace tlvn
