/*
 * Drives the modulation page of a real product editor: its source strip, depth dials, menus,
 * matrix and the name of the selected parameter. A typical test shapes the strip and the
 * modulations in the model, opens the editor, acts through widget signals or the model's user
 * actions, and then compares widgets, model and undo history. The fixture looks widgets up by
 * layout name on every call, so its helpers still work after the editor is closed and reopened.
 * Menus can be caught instead of shown, once the page exists. Some reactions are posted, so the
 * message loop has to run before their result is checked.
 */
#include "modulation/mod_src_adsr.h"
#include "modulation/mod_src_provider.h"
#include "modulation/mod_strip_state.h"
#include "modulation/modulation_registry.h"
#include "state/ids.h"
#include "state/the_state.h"
#include "state/tlvn_undo_manager.h"
#include "state/vt_helpers.h"
#include "support/editor_fixture.h"
#include "support/log_capture.h"
#include "support/menu_lines.h"
#include "support/mod_page_layout.h"
#include "support/page_test_layout.h"
#include "the_editor/header/main_tab_uix.h"
#include "the_editor/modulation_page/mod_sys_uix.h"
#include "the_plugin/the_model.h"
#include "ui_kit/component_observer.h"
#include "ui_kit/selectable.h"
#include "ui_kit/tabbed_layout.h"
#include "widgets/buttons/strip_widget.h"
#include "widgets/labeled_slider.h"
#include "widgets/modulation_editors/atv_slider.h"
#include "widgets/modulation_editors/atv_syncer.h"
#include "widgets/modulation_editors/mod_matrix_widget.h"
#include "widgets/modulation_editors/mod_src_exp_item_widget.h"
#include "widgets/modulation_editors/mod_src_value_widget.h"
#include "widgets/modulation_editors/mod_src_widget.h"
#include "widgets/text_label.h"

#include <gtest/gtest.h>

#include <vector>

namespace tlvn
{
namespace mod_sys_uix_test
{

/** A source by type and number; number 0 stands for the one source of a single kind. */
struct Source
{
    juce::Identifier type;
    int number;

    bool is (const juce::ValueTree& tree) const
    {
        // Number 0 skips the index test. { CFO_TYPE_ID, 2 } matches only the CFO source numbered
        // 2, while { KEYTRACK_TYPE_ID, 0 } matches a keytrack of any number.
        return tree.hasType (type) && (number == 0 || (int) tree[ID::MOD_SRC_INDEX] == number);
    }
};

/** Leaves the strip tree holding the wanted strip sources in that order and every source of the
    other kinds, without undo; before an editor opens. */
void shape_strip (TheModel& model, std::initializer_list<Source> wanted)
{
    auto& state = *model._mod_strip_state;
    auto tree = state._tree;

    // Runs backwards because a removal shifts the later children down, and a forward loop would
    // skip the one after each removed child.
    for (int i = tree.getNumChildren(); --i >= 0;)
        if (state.appears_in_strip (i))
        {
            const auto child = tree.getChild (i);
            bool keep = false;
            for (const auto& w : wanted)
                keep = keep || w.is (child);
            if (! keep)
                tree.removeChild (i, nullptr);
        }

    // Looks the position up afresh on each call, because appends and moves change the indices. The
    // result is -1 when no child matches.
    const auto find = [&tree] (const Source& w) {
        for (int i = 0; i < tree.getNumChildren(); ++i)
            if (w.is (tree.getChild (i)))
                return i;
        return -1;
    };
    // The model picks the number of an appended source, so appending is repeated up to four times
    // until the wanted one turns up. An invalid result means the model refused, and further tries
    // are pointless. Sources made on the way stay in the strip, so a list should also name the
    // lower numbers it needs.
    for (const auto& w : wanted)
        for (int tries = 0; find (w) < 0 && tries < 4; ++tries)
            if (! state.user_action_append_mod_src (w.type.toString()).isValid())
                break;

    // Places the wanted sources at 0, 1, 2 and so on. Those already placed sit in front and are
    // not disturbed by later moves, and the other kinds end up behind them.
    int position = 0;
    for (const auto& w : wanted)
    {
        // Expects instead of asserting, so that one missing source is reported by type and number
        // while the others are still put in order.
        EXPECT_GE (find (w), 0) << w.type.toString() << " " << w.number;
        if (const int i = find (w); i >= 0)
            tree.moveChild (i, position++, nullptr);
    }
    // The appends above are user actions and may have recorded undo steps. Tests that count steps
    // need to start from an empty history.
    model._undo_manager->clearUndoHistory();
}

/** The product editor of a real instance on the modulation page's test layout. */
class ModPage : public ::testing::Test
{
protected:
    // The layout script has to be in place before the editor opens, because the page is built from
    // it. A test that wants another layout replaces it before calling open().
    void SetUp() override
    {
        if (! test::has_display())
            GTEST_SKIP() << "no display";
        editor.use_layout_script (test::mod_page_layout());
    }

    // Also serves to reopen after editor.close(). The page pointer is cleared first, so a failed
    // open leaves null instead of the destroyed page, and the result lets the test stop with
    // ASSERT_TRUE.
    bool open()
    {
        page = nullptr;
        if (editor.open() == nullptr)
            return false;
        page = editor.page<ModSysUix>();
        return page != nullptr;
    }

    // The model belongs to the plugin instance, not to the editor. These accessors therefore work
    // before open() and keep their state across a closed editor.
    TheModel& model() { return editor.instance.model(); }
    ModStripState& state() { return *model()._mod_strip_state; }
    ModulationRegistry& registry() { return *model()._modulation_registry; }
    TlvnUndoManager& undo() { return *model()._undo_manager; }

    // Searched by name on every call, since an editor that is reopened has new components. Do not
    // keep the returned pointer beyond editor.close().
    template <typename T>
    T* widget (const juce::String& name)
    {
        return component_as<T> (editor.ui()->_uikit._try_get_as_component (name));
    }

    // Dereferences without a check, so it is meant for layouts that have a "mod_strip". Tests on
    // the reduced layout must not call it.
    StripWidget& strip() { return *widget<StripWidget> ("mod_strip"); }

    ModSrcWidget* item (int index) { return dynamic_cast<ModSrcWidget*> (strip().get_item (index)); }

    // A strip item's component id equals its source's object id, which is what ties the widget to
    // the model. Null when no item shows that source.
    ModSrcWidget* item_of (const juce::String& id)
    {
        for (int i = 0; i < strip().num_items(); ++i)
            if (item (i) != nullptr && item (i)->getComponentID() == id)
                return item (i);
        return nullptr;
    }

    /** The component ids of the strip's items, in strip order. */
    juce::StringArray item_ids()
    {
        juce::StringArray ids;
        for (int i = 0; i < strip().num_items(); ++i)
            ids.add (strip().get_item (i)->getComponentID());
        return ids;
    }

    /** The ids of the strip kinds' sources, in tree order. */
    juce::StringArray strip_source_ids()
    {
        // The expected counterpart of item_ids(): comparing the two checks that the strip shows
        // the model's sources, in the model's order.
        juce::StringArray ids;
        for (int i = 0; i < state()._tree.getNumChildren(); ++i)
            if (state().appears_in_strip (i))
                ids.add (VTHelpers::get_object_id_as_string (state()._tree.getChild (i)));
        return ids;
    }

    // Empty when no source matches, which tests use to check that a source is absent. With number
    // 0 the first source of the type wins.
    juce::String id_of (const juce::Identifier& type, int number)
    {
        for (const auto& child : state()._tree)
            if (Source { type, number }.is (child))
                return VTHelpers::get_object_id_as_string (child);
        return {};
    }

    juce::String label_of (ModSrcWidget& w) { return w._kit.get_as<TextLabel> ("label")->_text; }

    /** A press on the item's selectable part, as the framework reports it. */
    void click (ModSrcItemWidgetBase& w) { w.get_selectable_layout()->_observer._on_mouse_down.emit(); }

    // Reads the shared selection group and not the items' own flags, so tests can check that both
    // agree.
    Selectable* selected_item() { return editor.ui()->_selection_groups.get ("mod_src")->_the_selected.get(); }

    // Sets the selection directly, without a mouse press. An empty name clears it, and a name
    // missing from the layout does the same if the lookup gives null.
    void select_parameter (const juce::String& slider)
    {
        editor.ui()->_selection_groups.get ("slider")->_the_selected.set (
            slider.isEmpty() ? nullptr : widget<LabeledSlider> (slider));
    }

    TabbedLayout& mod_tab() { return *widget<TabbedLayout> ("mod_tab"); }

    /** The names of the pages of "mod_tab", in tab order. */
    juce::StringArray page_names()
    {
        // The content components are named after their source's object id, and the matrix page
        // carries ModStripState::NO_SRC, so these names compare directly with model ids.
        juce::StringArray names;
        for (int i = 0; i < mod_tab().getNumTabs(); ++i)
            names.add (mod_tab().getTabContentComponent (i)->getName());
        return names;
    }

    juce::String main_page() { return widget<TabbedLayout> ("main_tabs")->_tab_name.get(); }

    /** From now on the page's menus are kept here instead of shown. */
    void catch_menus()
    {
        // The hook sits on the page object, so this has to be called after open() and again after
        // each reopening.
        page->_tested_menus = [this] (juce::PopupMenu& menu, const juce::PopupMenu::Options& options) {
            menus.push_back ({ menu, options });
        };
    }

    // Holds copies, so a menu can be inspected and picked from after the page has finished with
    // its own.
    struct ShownMenu
    {
        juce::PopupMenu menu;
        juce::PopupMenu::Options options;
    };

    // Greyed entries are written with "(off)" behind their text and separators as "--", as the
    // expected lists show.
    juce::StringArray last_menu() { return menus.empty() ? juce::StringArray() : test::menu_lines (menus.back().menu); }

    /** Runs the last menu's item of that text, as a pick does; false when there is none or it
        is greyed. */
    bool pick (const juce::String& text)
    {
        const auto* item = menus.empty() ? nullptr : test::find_menu_item (menus.back().menu, { text });
        // The enabled state is checked here because calling the action directly would bypass the
        // menu, which normally refuses a greyed item.
        if (item == nullptr || ! item->isEnabled || item->action == nullptr)
            return false;
        item->action();
        return true;
    }

    /** A press reported by the observer with these buttons and keys held, released at once. */
    static void press (ComponentObserver& observer, juce::ModifierKeys held)
    {
        // The held buttons are global state in JUCE and are read by whoever handles the signal.
        // They are cleared right after the emit, so a handler that posts its menu must decide on
        // the buttons during the press and not later.
        juce::ModifierKeys::currentModifiers = held;
        observer._on_mouse_down.emit();
        juce::ModifierKeys::currentModifiers = {};
    }

    ModMatrixWidget& matrix() { return *widget<ModMatrixWidget> ("mod_matrix"); }

    /** The matrix rows as "source destination name", in row order. */
    juce::StringArray rows()
    {
        juce::StringArray texts;
        for (const auto& e : matrix()._rows)
            texts.add (e.source_id + " " + e.destination_id + " " + e.source_name);
        return texts;
    }

    /** The registry's modulations in its own order, as `rows` writes them. */
    juce::StringArray registry_rows()
    {
        // Written in the same form as rows(), so the lists can be compared as text. A modulation
        // whose source cannot be found gets "?" as its name, which no proper row should match.
        juce::StringArray texts;
        for (ModulationRegistry::Map::Iterator it (registry()._map); it.next();)
        {
            const auto source = model()._mod_src_provider->find_mod_src (it.getValue()->source_id);
            texts.add (it.getValue()->source_id + " " + it.getValue()->destination_id + " "
                       + (source != nullptr ? source->get_source_name() : juce::String ("?")));
        }
        return texts;
    }

    /** Whether the rows are in the order the matrix's own sort gives them (rows of equal keys
        may change places in a sort). */
    bool rows_in_order()
    {
        // Sorts the rows again and looks for a difference, then puts the original rows back so
        // that the check leaves the matrix unchanged. A negative sort column means no sorting is
        // active, and the result is then true.
        const auto before = rows();
        const auto kept = matrix()._rows;
        if (matrix()._sort_column >= 0)
            matrix().sort (matrix()._sort_column, matrix()._sort_forwards);
        const bool same = rows() == before;
        matrix()._rows = kept;
        return same;
    }

    void double_click (ATVSlider& atv)
    {
        // Calls the handler with a made-up event of two clicks on the dial. The short message loop
        // run afterwards lets reactions that are posted finish before the caller checks them.
        atv.mouseDoubleClick (juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), {}, {}, 0.0f, 0.0f,
                                                0.0f, 0.0f, 0.0f, &atv, &atv, juce::Time::getCurrentTime(), {},
                                                juce::Time::getCurrentTime(), 2, false));
        test::run_message_loop_for (20);
    }

    TextLabel& shown_name() { return *widget<TextLabel> ("crt_slider_name"); }
    juce::Component& caption() { return *widget<juce::Component> ("crt_slider_label"); }

    // Owns the plugin instance and its editor. `page` points into that editor and is usable only
    // between open() and close().
    test::EditorFixture editor;
    ModSysUix* page = nullptr;
    std::vector<ShownMenu> menus;
};

using Mods = juce::ModifierKeys;

// ---- Items -------------------------------------------------------------------------------------

TEST_F (ModPage, ShowsOneItemPerStripSourceInTreeOrderAndWiresTheExpressionItems)
{
    shape_strip (model(), { { ID::MAIN_ADSR_TYPE_ID, 0 }, { ID::CFO_TYPE_ID, 1 }, { ID::CFO_TYPE_ID, 2 }, { ID::KEYTRACK_TYPE_ID, 0 } });
    ASSERT_TRUE (open());

    ASSERT_EQ (strip().num_items(), 4);
    EXPECT_EQ (item_ids(), strip_source_ids());
    const juce::StringArray labels { "MAIN ADSR", "LFO 1", "LFO 2", "KEYTRACK" };
    for (int i = 0; i < 4; ++i)
    {
        SCOPED_TRACE (labels[i]);
        auto& w = *item (i);
        EXPECT_EQ (label_of (w), labels[i]);
        EXPECT_FALSE (w._kit.get_as<juce::Component> ("remove_btn")->isEnabled());
        const auto id = w.getComponentID();
        // Compared by identity: the value display must hold the provider's own source object,
        // since an equal copy would not follow the running one.
        EXPECT_EQ (w._kit.get_as<ModSrcValueWidget> ("value")->_mod_src, model()._mod_src_provider->get_mod_src (id));
        ASSERT_NE (w.get_atv()->_atv_syncer, nullptr);
        EXPECT_EQ (w.get_atv()->_atv_syncer->_mod_src_uuid, id);
    }
    // The main envelope sits first and has to stay there, so the strip is told not to let it be
    // dragged.
    EXPECT_FALSE (strip()._first_item_movable);

    // One hidden page per source, after the matrix page, named by the source.
    juce::StringArray sources { ModStripState::NO_SRC };
    // Takes in every child of the tree, not just the strip kinds, because sources outside the
    // strip have pages as well.
    for (const auto& child : state()._tree)
        sources.add (VTHelpers::get_object_id_as_string (child));
    EXPECT_EQ (page_names(), sources);
    // Exactly the current tab's content may be visible. The other pages exist from the start but
    // stay hidden.
    for (int i = 0; i < mod_tab().getNumTabs(); ++i)
        EXPECT_EQ (mod_tab().getTabContentComponent (i)->isVisible(), i == mod_tab().getCurrentTabIndex()) << i;

    // The three expression items live outside the strip under fixed layout names, so they are
    // looked up as exp1 to exp3 and must be wired to value and dial like strip items.
    for (int n = 1; n <= 3; ++n)
    {
        SCOPED_TRACE (n);
        auto* exp = widget<ModSrcExpItemWidget> ("exp" + juce::String (n));
        ASSERT_NE (exp, nullptr);
        const auto id = id_of (ID::EXPRESSION_TYPE_ID, n);
        ASSERT_TRUE (id.isNotEmpty());
        EXPECT_EQ (exp->_kit.get_as<ModSrcValueWidget> ("value")->_mod_src, model()._mod_src_provider->get_mod_src (id));
        ASSERT_NE (exp->get_atv()->_atv_syncer, nullptr);
        EXPECT_EQ (exp->get_atv()->_atv_syncer->_mod_src_uuid, id);
    }
}

// The source is added through the model and not through the page, so the test shows that the page
// follows the tree. Undo is then expected to take back the item, its tab and its selection
// together.
TEST_F (ModPage, AnAddedSourceComesLastInTheStripSelectedAndUndoTakesItAway)
{
    shape_strip (model(), { { ID::MAIN_ADSR_TYPE_ID, 0 }, { ID::CFO_TYPE_ID, 1 } });
    ASSERT_TRUE (open());
    const auto before = item_ids();

    const auto added = state().user_action_append_mod_src (ID::CFO_TYPE_ID.toString());
    ASSERT_TRUE (added.isValid());
    const auto id = VTHelpers::get_object_id_as_string (added);

    ASSERT_EQ (strip().num_items(), before.size() + 1);
    EXPECT_EQ (item_ids()[before.size()], id);
    EXPECT_EQ (item_ids(), strip_source_ids());
    // The selection is held in several places: the model's id, the selection group, the item's
    // flag and the open tab. All of them have to move to the new source.
    EXPECT_EQ (state()._selected_mod_src_uuid.get(), id);
    EXPECT_EQ (selected_item(), item_of (id)->get_selectable_layout());
    EXPECT_TRUE (item_of (id)->_is_selected.get());
    EXPECT_EQ (mod_tab()._tab_name.get(), id);
    EXPECT_TRUE (page_names().contains (id));

    ASSERT_TRUE (undo().undo());
    EXPECT_EQ (item_ids(), before);
    EXPECT_FALSE (page_names().contains (id));
    // Which source takes over after the undo is left open. What matters is that it is not the
    // removed one and that the open tab agrees with the model.
    EXPECT_NE (state()._selected_mod_src_uuid.get(), id);
    EXPECT_EQ (mod_tab()._tab_name.get(), state()._selected_mod_src_uuid.get());
}

// Emits the strip's reorder signal with chosen indices. Position 0 belongs to the main envelope,
// so a move from it or to it must change nothing, and neither may an index outside the strip.
TEST_F (ModPage, ADragReordersAsOneUndoStepAndNeverMovesTheMainEnvelope)
{
    shape_strip (model(), { { ID::MAIN_ADSR_TYPE_ID, 0 }, { ID::CFO_TYPE_ID, 1 }, { ID::CFO_TYPE_ID, 2 }, { ID::KEYTRACK_TYPE_ID, 0 } });
    ASSERT_TRUE (open());
    const auto start = item_ids();

    const struct
    {
        int from, to;
        bool moves;
    } cases[] { { 0, 2, false }, { 2, 0, false }, { 9, 1, false }, { 1, -3, false }, { 2, 1, true }, { 1, 3, true } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.from) + " -> " + juce::String (c.to));
        // Cleared per case, so that canUndo() and the descriptions below speak of this move alone.
        undo().clearUndoHistory();
        test::LogCapture log;

        strip()._on_item_changed_order.emit (c.from, c.to);

        const bool logged = log.texts().joinIntoString ("\n").contains (
            "ModSysUix - user changed item order old_wid_idx=" + juce::String (c.from) + " new_wid_idx=" + juce::String (c.to));
        // Moves that touch position 0 are dropped before the log line. Those with an index out of
        // range, such as 9 -> 1 or 1 -> -3, are logged although nothing moves.
        EXPECT_EQ (logged, c.from != 0 && c.to != 0);
        EXPECT_EQ (item_ids(), strip_source_ids());
        if (! c.moves)
        {
            EXPECT_EQ (item_ids(), start);
            EXPECT_FALSE (undo().canUndo());
            continue;
        }

        // The expected order comes from the same move on a plain list. For items M, L1, L2, K, the
        // move 2 -> 1 gives M, L2, L1, K, and 1 -> 3 gives M, L2, K, L1.
        auto moved = start;
        moved.move (c.from, c.to);
        EXPECT_EQ (item_ids(), moved);
        EXPECT_EQ (undo().getUndoDescriptions(), juce::StringArray { "Reorder ModSrcs" });

        // Besides proving that one step suffices, this brings back the start order that the next
        // case is compared with.
        ASSERT_TRUE (undo().undo());
        EXPECT_EQ (item_ids(), start);
        EXPECT_EQ (strip_source_ids(), start);
    }
}

TEST_F (ModPage, AnItemIsGreyedExactlyWhileItsSourceModulatesNothing)
{
    shape_strip (model(), { { ID::MAIN_ADSR_TYPE_ID, 0 }, { ID::CFO_TYPE_ID, 1 }, { ID::CFO_TYPE_ID, 2 } });
    // Starts without any modulation, so whatever is not greyed at first owes that to its kind.
    // This applies to the main envelope, which is hard wired to the oscillator gain.
    registry().get_value_tree().removeAllChildren (nullptr);
    ASSERT_TRUE (open());

    const auto main_env = id_of (ID::MAIN_ADSR_TYPE_ID, 0), lfo1 = id_of (ID::CFO_TYPE_ID, 1), lfo2 = id_of (ID::CFO_TYPE_ID, 2);
    auto* exp1 = widget<ModSrcExpItemWidget> ("exp1");
    const auto exp1_id = id_of (ID::EXPRESSION_TYPE_ID, 1);
    ASSERT_NE (item_of (main_env), nullptr);
    ASSERT_NE (item_of (lfo1), nullptr);
    ASSERT_NE (item_of (lfo2), nullptr);
    ASSERT_NE (exp1, nullptr);
    // Reads the flags in the order main envelope, LFO 1, LFO 2, expression 1. The lists below
    // follow that order, and the first flag stays false throughout.
    const auto greyed = [&] {
        return juce::Array<bool> { item_of (main_env)->_grayed_out, item_of (lfo1)->_grayed_out,
                                   item_of (lfo2)->_grayed_out, exp1->_grayed_out };
    };
    EXPECT_EQ (greyed(), (juce::Array<bool> { false, true, true, true }));

    registry().user_action_create_modulation (lfo1, "master_gain", 0.5f, true);
    EXPECT_EQ (greyed(), (juce::Array<bool> { false, false, true, true }));
    registry().user_action_create_modulation (exp1_id, "master_gain", 0.5f, true);
    registry().user_action_create_modulation (main_env, "master_gain", 0.5f, true);
    EXPECT_EQ (greyed(), (juce::Array<bool> { false, false, true, false }));

    // Removing the main envelope's modulation must not grey it, while LFO 1 goes grey again
    // because this was its only one.
    registry().user_action_remove_modulation (lfo1, "master_gain");
    registry().user_action_remove_modulation (main_env, "master_gain");
    EXPECT_EQ (greyed(), (juce::Array<bool> { false, true, true, false }));
}

// ---- Selection ---------------------------------------------------------------------------------

TEST_F (ModPage, AClickSelectsTheSourceOnceAndShowsTheModulationTab)
{
    shape_strip (model(), { { ID::MAIN_ADSR_TYPE_ID, 0 }, { ID::CFO_TYPE_ID, 1 }, { ID::CFO_TYPE_ID, 2 } });
    ASSERT_TRUE (open());
    const auto lfo2 = id_of (ID::CFO_TYPE_ID, 2);

    // The model outlives this test's locals, so the receiver disconnects in its destructor.
    // Otherwise a later change of selection would call into a dead stack frame.
    struct Counter : Receiver
    {
        ~Counter() override { unlink_from_all(); }
    } counter;
    int announced = 0;
    state()._selected_mod_src_uuid._on_change.connect (&counter, [&announced] (juce::String) { ++announced; });

    // The editor opens on another main tab, where selection frames are hidden. Without this start
    // the switch made by the click would prove nothing.
    ASSERT_NE (main_page(), "mod_tab");
    for (int i = 0; i < strip().num_items(); ++i)
        EXPECT_TRUE (item (i)->_hide_selection_frame) << i;

    click (*item_of (lfo2));
    EXPECT_EQ (announced, 1);
    EXPECT_EQ (state()._selected_mod_src_uuid.get(), lfo2);
    EXPECT_EQ (selected_item(), item_of (lfo2)->get_selectable_layout());
    EXPECT_EQ (main_page(), "mod_tab");
    EXPECT_EQ (mod_tab()._tab_name.get(), lfo2);
    for (int i = 0; i < strip().num_items(); ++i)
        EXPECT_FALSE (item (i)->_hide_selection_frame) << i;

    // Selecting the source that is already selected changes no value, so the count has to stay at
    // 1.
    click (*item_of (lfo2));
    EXPECT_EQ (announced, 1);

    // The page selects its source; the matrix page selects none and leaves the highlight.
    const auto main_env = id_of (ID::MAIN_ADSR_TYPE_ID, 0);
    mod_tab().switch_to_page (main_env);
    EXPECT_EQ (state()._selected_mod_src_uuid.get(), main_env);
    EXPECT_EQ (selected_item(), item_of (main_env)->get_selectable_layout());
    // The model's id becomes NO_SRC, yet the selection group keeps the last item. The two differ
    // on purpose here, so neither can be derived from the other.
    mod_tab().switch_to_page (ModStripState::NO_SRC);
    EXPECT_EQ (state()._selected_mod_src_uuid.get(), ModStripState::NO_SRC);
    EXPECT_EQ (selected_item(), item_of (main_env)->get_selectable_layout());

    // Off the modulation tab every frame hides.
    widget<TabbedLayout> ("main_tabs")->switch_to_page ("fx1_tab");
    for (int i = 0; i < strip().num_items(); ++i)
        EXPECT_TRUE (item (i)->_hide_selection_frame) << i;
}

// The selected id is stored in the model, so a new editor has to rebuild the highlight, the flags
// and the open tab from it. The second half checks that loading a patch respects what is shown at
// that moment.
TEST_F (ModPage, TheSelectionOutlivesTheEditorAndAMatrixLoadKeepsTheMatrix)
{
    shape_strip (model(), { { ID::MAIN_ADSR_TYPE_ID, 0 }, { ID::CFO_TYPE_ID, 1 }, { ID::CFO_TYPE_ID, 2 } });
    ASSERT_TRUE (open());
    const auto lfo1 = id_of (ID::CFO_TYPE_ID, 1);

    click (*item_of (lfo1));
    editor.close();
    ASSERT_TRUE (open());
    EXPECT_EQ (state()._selected_mod_src_uuid.get(), lfo1);
    EXPECT_EQ (selected_item(), item_of (lfo1)->get_selectable_layout());
    EXPECT_TRUE (item_of (lfo1)->_is_selected.get());
    // Goes over all items, so a second flag left on by the rebuild would be caught as well.
    for (int i = 0; i < strip().num_items(); ++i)
        EXPECT_EQ (item (i)->_is_selected.get(), item (i) == item_of (lfo1)) << i;
    EXPECT_EQ (mod_tab()._tab_name.get(), lfo1);

    // A patch loaded while the matrix shows leaves the matrix shown.
    const auto file = juce::File::createTempFile (".gravok");
    ASSERT_TRUE (model()._state->save_state_as_file (file, false));
    // Done after saving: the file was written while LFO 1 was selected, and the matrix must stay
    // open in spite of that.
    page->find_uix<MainTabUix>()->switch_to_mod_matrix();
    ASSERT_TRUE (model().set_plugin_state_from_file (file, false));
    EXPECT_TRUE (page->_show_matrix_after_load);
    EXPECT_EQ (state()._selected_mod_src_uuid.get(), ModStripState::NO_SRC);
    EXPECT_EQ (widget<TabbedLayout> ("mod_tab")->_tab_name.get(), ModStripState::NO_SRC);
    EXPECT_EQ (item_ids(), strip_source_ids());

    // Reopened on the matrix, no item is highlighted.
    editor.close();
    ASSERT_TRUE (open());
    EXPECT_EQ (widget<TabbedLayout> ("mod_tab")->_tab_name.get(), ModStripState::NO_SRC);
    // Unlike switching to the matrix in an open editor, which leaves the highlight, a fresh editor
    // has no earlier item to keep.
    EXPECT_EQ (selected_item(), nullptr);
    file.deleteFile();
}

// ---- Depth dials -------------------------------------------------------------------------------

TEST_F (ModPage, EveryDialShowsItsSourcesDepthOnTheSelectedParameter)
{
    shape_strip (model(), { { ID::MAIN_ADSR_TYPE_ID, 0 }, { ID::CFO_TYPE_ID, 1 }, { ID::CFO_TYPE_ID, 2 } });
    ASSERT_TRUE (open());
    const auto lfo1 = id_of (ID::CFO_TYPE_ID, 1);
    registry().user_action_create_modulation (lfo1, "master_gain", 0.5f, true);

    juce::Array<ModSrcItemWidgetBase*> items;
    for (int i = 0; i < strip().num_items(); ++i)
        items.add (item (i));
    for (int n = 1; n <= 3; ++n)
        items.add (widget<ModSrcExpItemWidget> ("exp" + juce::String (n)));

    // Without a selected parameter a dial has no target, so it reads 0 and is disabled, even for
    // LFO 1, which does have a modulation.
    select_parameter ({});
    for (auto* w : items)
    {
        EXPECT_EQ (w->get_atv()->_value.get(), 0.0f);
        EXPECT_FALSE (w->get_atv()->_is_enabled.get());
    }

    // "gain_slider" is bound to master_gain. Dials without a modulation read 0 there but are
    // enabled, because turning one up from 0 is how a modulation is made.
    select_parameter ("gain_slider");
    for (auto* w : items)
    {
        const bool is_lfo1 = w == item_of (lfo1);
        EXPECT_NEAR (w->get_atv()->_value.get(), is_lfo1 ? 0.5f : 0.0f, 1.0e-6f);
        EXPECT_TRUE (w->get_atv()->_is_enabled.get());
    }
}

TEST_F (ModPage, ADragFromZeroMakesOneModulationAndADoubleClickRemovesIt)
{
    shape_strip (model(), { { ID::MAIN_ADSR_TYPE_ID, 0 }, { ID::CFO_TYPE_ID, 1 }, { ID::CFO_TYPE_ID, 2 } });
    ASSERT_TRUE (open());
    const auto lfo2 = id_of (ID::CFO_TYPE_ID, 2);
    // Removes a modulation the instance may have started with, so the drag really begins at 0. The
    // history is cleared later because this is a user action too.
    registry().user_action_remove_modulation (lfo2, "master_gain");
    select_parameter ("gain_slider");
    undo().clearUndoHistory();
    auto& atv = *item_of (lfo2)->get_atv();

    // The start and stop signals enclose the three values. The first value creates the modulation
    // and the others change its depth, yet the history must show one step and the last value, 0.4,
    // must remain.
    atv.on_drag_start.emit();
    for (const double depth : { 0.1, 0.25, 0.4 })
        atv.setValue (depth, juce::sendNotificationSync);
    atv.on_drag_stop.emit();

    const auto made = registry().get_modulation (lfo2, "master_gain");
    ASSERT_NE (made, nullptr);
    EXPECT_NEAR (made->depth->get_ranged_value(), 0.4f, 1.0e-4f);
    EXPECT_EQ (undo().getUndoDescriptions().size(), 1);
    EXPECT_FALSE (item_of (lfo2)->_grayed_out);

    test::LogCapture log;
    undo().clearUndoHistory();
    // A double click on a dial removes the modulation instead of setting its depth to 0. This is
    // why the registry lookup has to give null and the item has to turn grey.
    double_click (atv);

    EXPECT_EQ (registry().get_modulation (lfo2, "master_gain"), nullptr);
    ASSERT_EQ (undo().getUndoDescriptions().size(), 1);
    EXPECT_TRUE (undo().getUndoDescriptions()[0].startsWith ("Remove Modulation for "));
    EXPECT_TRUE (log.texts().joinIntoString ("\n").contains ("ModSysUix - user double clicked atv syncer->_mod_src_uuid=" + lfo2
                                                             + " syncer->_crt_slider_uuid=master_gain"));
    EXPECT_TRUE (item_of (lfo2)->_grayed_out);
}

// Checks the whole way from the dial to the audio: the drag on the message thread has to change
// the modulated gain in the very next processed block, while a note is held.
TEST_F (ModPage, ADepthDragIsHeardInTheNextBlockOfAHeldNote)
{
    shape_strip (model(), { { ID::MAIN_ADSR_TYPE_ID, 0 }, { ID::CFO_TYPE_ID, 1 } });
    ASSERT_TRUE (open());
    const auto env = id_of (ID::MAIN_ADSR_TYPE_ID, 0);
    registry().user_action_remove_modulation (env, "master_gain");
    select_parameter ("gain_slider");
    const auto gain = model()._param_registry->get_param ("master_gain");
    ASSERT_NE (gain, nullptr);

    auto& processor = *editor.instance.processor;
    // The processor is given the rate and block size before prepareToPlay, the order in which a
    // host does it. The buffer in the render loop has to match the 256 samples.
    processor.setRateAndBufferSizeDetails (48000.0, 256);
    processor.prepareToPlay (48000.0, 256);
    // Renders the blocks on another thread, as a host would, and returns whether that finished.
    // The note goes into the block numbered note_at, and -1 matches no block, so the held note
    // simply continues.
    const auto render = [&] (int blocks, int note_at) {
        return test::run_off_message_thread (
            [&] {
                juce::AudioBuffer<float> buffer (2, 256);
                juce::MidiBuffer midi;
                for (int i = 0; i < blocks; ++i)
                {
                    midi.clear();
                    if (i == note_at)
                        midi.addEvent (juce::MidiMessage::noteOn (1, 60, 0.9f), 0);
                    buffer.clear();
                    processor.processBlock (buffer, midi);
                }
            },
            30000);
    };
    // After a new instance's start-up panic the note goes down and is held.
    ASSERT_TRUE (render (40, 20));
    // Taken with the note held and no modulation from the envelope, as the value the drag has to
    // pull down.
    const float before = gain->get_globally_modulated_value();

    auto& atv = *item_of (env)->get_atv();
    atv.on_drag_start.emit();
    atv.setValue (-0.5, juce::sendNotificationSync);
    atv.on_drag_stop.emit();
    ASSERT_NE (registry().get_modulation (env, "master_gain"), nullptr);

    // A single block of 256 samples at 48 kHz lasts about 5.3 ms. A change that arrived one block
    // late would fail here.
    ASSERT_TRUE (render (1, -1));
    EXPECT_LT (gain->get_globally_modulated_value(), before - 0.01f) << "heard in the first block after the drag";
}

// ---- Plus menu ---------------------------------------------------------------------------------

TEST_F (ModPage, ThePlusMenuOffersEachKindOnlyWithinItsLimit)
{
    ASSERT_TRUE (open());
    // Comes after open() because the hook is stored on the page.
    catch_menus();
    {
        test::LogCapture log;
        page->show_plus_popupmenu();
        EXPECT_TRUE (log.texts().contains ("ModSysUix - user clicked plus"));
    }

    // The greyed entries show the limits: three LFOs, two further envelopes, one keytrack, with
    // MIDI and MATH greyed in every case. The order of the rows matters: the second leaves ADSR 1
    // and 2, and the third removes 1 and keeps 2, so its envelope entry is open again.
    const struct
    {
        std::initializer_list<Source> strip;
        juce::StringArray menu;
    } cases[] {
        { { { ID::MAIN_ADSR_TYPE_ID, 0 }, { ID::CFO_TYPE_ID, 1 }, { ID::CFO_TYPE_ID, 2 }, { ID::CFO_TYPE_ID, 3 } },
          { "LFO (off)", "ADSR", "MIDI (off)", "KEYTRACK", "MATH (off)" } },
        { { { ID::MAIN_ADSR_TYPE_ID, 0 }, { ID::ADSR_TYPE_ID, 1 }, { ID::ADSR_TYPE_ID, 2 }, { ID::KEYTRACK_TYPE_ID, 0 } },
          { "LFO", "ADSR (off)", "MIDI (off)", "KEYTRACK (off)", "MATH (off)" } },
        { { { ID::MAIN_ADSR_TYPE_ID, 0 }, { ID::ADSR_TYPE_ID, 2 } }, { "LFO", "ADSR", "MIDI (off)", "KEYTRACK", "MATH (off)" } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.menu.joinIntoString (", "));
        shape_strip (model(), c.strip);
        menus.clear();

        // Goes through the plus button's observer instead of calling the page, so the wiring of
        // the button is tested as well.
        press (strip().get_plus_button()._observer, Mods::leftButtonModifier);

        ASSERT_EQ (menus.size(), 1u);
        EXPECT_EQ (last_menu(), c.menu);
        EXPECT_EQ (menus.back().options.getTargetComponent(), &strip());
        EXPECT_EQ (item_ids(), strip_source_ids()) << "the menu adds no item of its own";
    }

    // The limits are counted when the menu opens: a keytrack added later greys its entry only in
    // the next menu.
    shape_strip (model(), { { ID::MAIN_ADSR_TYPE_ID, 0 } });
    page->show_plus_popupmenu();
    ASSERT_TRUE (pick ("KEYTRACK"));
    // Looks at the menu that was already open when the keytrack was added. It still offers the
    // entry, since its items were fixed when it was built.
    EXPECT_TRUE (test::find_menu_item (menus.back().menu, { "KEYTRACK" })->isEnabled);
    page->show_plus_popupmenu();
    EXPECT_FALSE (pick ("KEYTRACK"));
    EXPECT_FALSE (pick ("MIDI"));
    EXPECT_FALSE (pick ("MATH"));
    EXPECT_EQ (label_of (*item (strip().num_items() - 1)), "KEYTRACK");
}

// With LFO 1, 2 and 3 present the limit is reached. Removing 2 must open the entry again, and the
// next LFO has to fill the gap as number 2 instead of continuing at 4.
TEST_F (ModPage, AFreedLfoNumberIsOfferedAgainAndTheNewLfoTakesIt)
{
    shape_strip (model(), { { ID::MAIN_ADSR_TYPE_ID, 0 }, { ID::CFO_TYPE_ID, 1 }, { ID::CFO_TYPE_ID, 2 }, { ID::CFO_TYPE_ID, 3 } });
    ASSERT_TRUE (open());
    catch_menus();

    page->show_plus_popupmenu();
    EXPECT_FALSE (pick ("LFO"));

    // The step back after a removal keeps the loop from skipping the child that moved into the
    // freed place.
    for (int i = 0; i < state()._tree.getNumChildren(); ++i)
        if (Source { ID::CFO_TYPE_ID, 2 }.is (state()._tree.getChild (i)))
            state()._tree.removeChild (i--, nullptr);
    ASSERT_TRUE (id_of (ID::CFO_TYPE_ID, 2).isEmpty());
    undo().clearUndoHistory();

    page->show_plus_popupmenu();
    ASSERT_TRUE (pick ("LFO"));

    const auto added = id_of (ID::CFO_TYPE_ID, 2);
    ASSERT_TRUE (added.isNotEmpty());
    EXPECT_EQ (item_ids(), strip_source_ids());
    EXPECT_EQ (label_of (*item_of (added)), "LFO 2");
    EXPECT_EQ (state()._selected_mod_src_uuid.get(), added);
    EXPECT_EQ (mod_tab()._tab_name.get(), added);
    // Adding the source also selects it and opens its page, but only the adding may leave an undo
    // step.
    EXPECT_EQ (undo().getUndoDescriptions().size(), 1);
    EXPECT_TRUE (undo().getUndoDescriptions()[0].startsWith ("Add ModSrc ")) << undo().getUndoDescriptions()[0];

    page->show_plus_popupmenu();
    EXPECT_FALSE (pick ("LFO"));
}

// A numbered envelope uses fixed parameters that outlive the source. A removed envelope's settings
// would therefore show up in the next one unless adding resets them, and that reset has to belong
// to the same undo step.
TEST_F (ModPage, ANewEnvelopeStartsFromItsDefaultsInTheOneUndoStepThatAddsIt)
{
    shape_strip (model(), { { ID::MAIN_ADSR_TYPE_ID, 0 } });
    ASSERT_TRUE (open());
    catch_menus();

    // The envelope that comes next reads the parameters a removed one left off the defaults.
    const auto first = state().user_action_append_mod_src (ID::ADSR_TYPE_ID.toString());
    ASSERT_TRUE (first.isValid());
    auto envelope = std::dynamic_pointer_cast<EnvelopeSrcBase> (
        model()._mod_src_provider->get_mod_src (VTHelpers::get_object_id_as_string (first)));
    ASSERT_NE (envelope, nullptr);
    ASSERT_TRUE (envelope->has_params());
    // Copied from the envelope so the parameters can still be examined after its source is gone.
    // The envelope pointer itself is released next, so the test does not keep the removed source
    // alive.
    const auto params = envelope->_params;
    envelope.reset();
    for (const auto& p : params)
    {
        // Picks a value at least 0.4 from the default: a default of 0.7 gives 0.1, and one of 0.2
        // gives 0.9. A reset can then not be mistaken for a value that was never moved.
        const float off = p->value->get_default_value_01() > 0.5f ? 0.1f : 0.9f;
        p->value->set_value_01_wo_um (off);
        ASSERT_NE (p->value->get_value_01(), p->value->get_default_value_01());
    }
    state()._tree.removeChild (first, nullptr);
    const auto items_before = item_ids();
    // Drops the steps of the first envelope, so the history afterwards holds what the menu pick
    // did and nothing else.
    undo().clearUndoHistory();

    page->show_plus_popupmenu();
    ASSERT_TRUE (pick ("ADSR"));

    const auto added = id_of (ID::ADSR_TYPE_ID, 1);
    ASSERT_TRUE (added.isNotEmpty());
    for (const auto& p : params)
        EXPECT_NEAR (p->value->get_value_01(), p->value->get_default_value_01(), 1.0e-6f) << p->description.type_id;
    // The description of the append is the only one. A reset recorded as a step of its own would
    // appear here as a second entry.
    EXPECT_EQ (undo().getUndoDescriptions(), juce::StringArray ("Add ModSrc ADSR"));

    ASSERT_TRUE (undo().undo());
    // One undo has emptied the history, so the added source and the parameter resets really were
    // one step.
    EXPECT_FALSE (undo().canUndo());
    EXPECT_TRUE (id_of (ID::ADSR_TYPE_ID, 1).isEmpty());
    EXPECT_EQ (item_ids(), items_before);
    EXPECT_FALSE (page_names().contains (added));
}

// ---- Destination menus -------------------------------------------------------------------------

TEST_F (ModPage, APopupPressOnAnItemListsWhatItsSourceModulates)
{
    shape_strip (model(), { { ID::MAIN_ADSR_TYPE_ID, 0 }, { ID::CFO_TYPE_ID, 1 }, { ID::CFO_TYPE_ID, 2 } });
    registry().get_value_tree().removeAllChildren (nullptr);
    ASSERT_TRUE (open());
    catch_menus();
    const auto main_env = id_of (ID::MAIN_ADSR_TYPE_ID, 0), lfo1 = id_of (ID::CFO_TYPE_ID, 1),
               lfo2 = id_of (ID::CFO_TYPE_ID, 2), exp1 = id_of (ID::EXPRESSION_TYPE_ID, 1);
    // Gives LFO 1 two destinations and expression 1 a single one, and leaves LFO 2 with none, so
    // each form of the menu has an item that produces it.
    registry().user_action_create_modulation (lfo1, "master_gain", 0.5f, true);
    registry().user_action_create_modulation (lfo1, "fx1_wet", -0.3f, true);
    registry().user_action_create_modulation (exp1, "fx1_wet", 0.2f, true);

    // The host names, in the registry's order.
    juce::StringArray lfo1_entries;
    // The order is taken from the registry instead of being assumed. Only two destinations exist
    // for LFO 1, so everything that is not master_gain is the FX send.
    for (const auto& d : registry().get_all_destinations (lfo1))
        lfo1_entries.add (d.destination_id == "master_gain" ? "SELECT OUT GAIN" : "SELECT FX 1 SEND");

    auto& exp1_label = widget<ModSrcExpItemWidget> ("exp1")->get_item_kit().get_as<Layoutable> ("label")->_observer;
    // `posted` separates the two ways a menu opens: strip items post it to the message loop, while
    // the labels of expression items open it during the press. An empty `menu` means that no menu
    // may open at all.
    const struct
    {
        const char* what;
        ComponentObserver* pressed;
        Mods held;
        bool posted;
        juce::StringArray menu;
    } cases[] {
        { "main envelope, right", &item_of (main_env)->_observer, Mods::rightButtonModifier, true,
          { "HARD WIRED FOR OSC GAIN (off)", "--" } },
        { "LFO 1, right", &item_of (lfo1)->_observer, Mods::rightButtonModifier, true, lfo1_entries },
        { "LFO 1, control and left", &item_of (lfo1)->_observer, Mods (Mods::ctrlModifier | Mods::leftButtonModifier), true,
          lfo1_entries },
        { "LFO 2, right", &item_of (lfo2)->_observer, Mods::rightButtonModifier, true, { "HAS NO TARGETS (off)" } },
        { "LFO 1, left", &item_of (lfo1)->_observer, Mods::leftButtonModifier, true, {} },
        { "exp 1 label, control", &exp1_label, Mods (Mods::ctrlModifier | Mods::leftButtonModifier), false,
          { "SELECT FX 1 SEND" } },
        { "exp 1 label, left", &exp1_label, Mods::leftButtonModifier, false, {} },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        menus.clear();
        // By the time a posted menu opens, the held buttons have been cleared again, so those
        // cases also check that the press itself decided.
        press (*c.pressed, c.held);
        if (c.posted)
        {
            EXPECT_TRUE (menus.empty()) << "opens once the press has been handled";
            test::run_message_loop_for (20);
        }
        // For posted cases the loop has already run, so an empty list means that no menu came, not
        // that it is still waiting.
        if (c.menu.isEmpty())
        {
            EXPECT_TRUE (menus.empty());
            continue;
        }
        ASSERT_EQ (menus.size(), 1u);
        EXPECT_EQ (last_menu(), c.menu);
        EXPECT_EQ (menus.back().options.getTargetComponent(), editor.ui()) << "at the mouse";
    }

    // A pick brings the parameter's page up and selects its slider; strip items log it.
    menus.clear();
    press (item_of (lfo1)->_observer, Mods::rightButtonModifier);
    ASSERT_TRUE (test::run_message_loop_until ([this] { return ! menus.empty(); }));
    test::LogCapture log;
    // The target slider sits on another main tab, so the pick has to switch to that tab first and
    // then select the slider.
    ASSERT_TRUE (pick ("SELECT FX 1 SEND"));
    auto* group = editor.ui()->_selection_groups.get ("slider").get();
    EXPECT_EQ (group->_the_selected.get(), widget<LabeledSlider> ("away_slider"));
    EXPECT_EQ (main_page(), "fx1_tab");
    EXPECT_TRUE (widget<LabeledSlider> ("away_slider")->isShowing());
    EXPECT_TRUE (log.texts().contains ("ModSysUix - user chose SELECT for d._dest_uuid=fx1_wet"));

    // Runs another entry of the same caught menu. Its actions remain usable after the first pick
    // because the menu was kept as a copy.
    ASSERT_TRUE (pick ("SELECT OUT GAIN"));
    EXPECT_EQ (group->_the_selected.get(), widget<LabeledSlider> ("gain_slider"));

    menus.clear();
    press (exp1_label, Mods::rightButtonModifier);
    test::LogCapture quiet;
    // Clears the selection first. The slider could still be selected from earlier picks, and the
    // check after the pick would then pass without it doing anything.
    select_parameter ({});
    ASSERT_TRUE (pick ("SELECT FX 1 SEND"));
    EXPECT_EQ (group->_the_selected.get(), widget<LabeledSlider> ("away_slider"));
    EXPECT_FALSE (quiet.texts().joinIntoString ("\n").contains ("user chose SELECT"));
}

// Covers the time between press, opening and pick, during which the modulations or even the page
// may change.
TEST_F (ModPage, TheMenuShowsTheDestinationsOfWhenItOpens)
{
    shape_strip (model(), { { ID::MAIN_ADSR_TYPE_ID, 0 }, { ID::CFO_TYPE_ID, 1 } });
    registry().get_value_tree().removeAllChildren (nullptr);
    ASSERT_TRUE (open());
    catch_menus();
    const auto main_env = id_of (ID::MAIN_ADSR_TYPE_ID, 0);

    // Pressed with nothing modulated, opened after a modulation came.
    press (item_of (main_env)->_observer, Mods::rightButtonModifier);
    // Runs before the message loop gets to the posted menu. The new entry can appear only if the
    // destinations are read at opening and not at the press.
    registry().user_action_create_modulation (main_env, "master_gain", 0.5f, true);
    ASSERT_TRUE (test::run_message_loop_until ([this] { return ! menus.empty(); }));
    EXPECT_EQ (last_menu(), juce::StringArray ({ "HARD WIRED FOR OSC GAIN (off)", "--", "SELECT OUT GAIN" }));

    // A pick after the modulation went still selects the parameter it named.
    registry().user_action_remove_modulation (main_env, "master_gain");
    // The entry carries the parameter it names, so it does not depend on the modulation still
    // being there.
    ASSERT_TRUE (pick ("SELECT OUT GAIN"));
    EXPECT_EQ (editor.ui()->_selection_groups.get ("slider")->_the_selected.get(), widget<LabeledSlider> ("gain_slider"));

    // A page that went before its posted menu opened opens none.
    menus.clear();
    press (item_of (main_env)->_observer, Mods::rightButtonModifier);
    // The editor is destroyed while the menu is still queued, so the queued call must notice that
    // its page has gone. The caught menus belong to the fixture and can be checked afterwards.
    editor.close();
    test::run_message_loop_for (20);
    EXPECT_TRUE (menus.empty());
}

// ---- Matrix ------------------------------------------------------------------------------------

TEST_F (ModPage, TheMatrixStartsWithEveryModulationAndFollowsTheRegistry)
{
    shape_strip (model(), { { ID::MAIN_ADSR_TYPE_ID, 0 }, { ID::CFO_TYPE_ID, 1 }, { ID::CFO_TYPE_ID, 2 } });
    registry().get_value_tree().removeAllChildren (nullptr);
    const auto main_env = id_of (ID::MAIN_ADSR_TYPE_ID, 0), lfo1 = id_of (ID::CFO_TYPE_ID, 1), lfo2 = id_of (ID::CFO_TYPE_ID, 2);
    // Made before the editor opens, so the matrix has to read them from the registry at
    // construction. No signal announces them to it.
    registry().user_action_create_modulation (lfo1, "master_gain", 0.5f, true);
    registry().user_action_create_modulation (lfo2, "fx1_wet", -0.3f, true);
    registry().user_action_create_modulation (main_env, "cfo1_RATE", 0.2f, true);
    ASSERT_TRUE (open());

    ASSERT_EQ (rows().size(), 3);
    // Nothing has been sorted yet, so the rows are expected in the registry's own order and not
    // just with the same contents.
    EXPECT_EQ (rows(), registry_rows());
    EXPECT_TRUE (rows().contains (lfo1 + " master_gain LFO 1"));
    EXPECT_TRUE (rows().contains (main_env + " cfo1_RATE MAIN ADSR"));
    for (const auto& e : matrix()._rows)
        EXPECT_EQ (e.destination, model()._param_registry->get_param (e.destination_id));

    // Sorted descending by parameter: additions and removals keep the order.
    matrix().sortOrderChanged (ModMatrixWidget::param_column, false);
    registry().user_action_create_modulation (lfo1, "osc1_gain", 0.4f, true);
    EXPECT_EQ (rows().size(), 4);
    EXPECT_TRUE (rows().contains (lfo1 + " osc1_gain LFO 1"));
    EXPECT_TRUE (rows_in_order());

    select_parameter ("gain_slider");
    // Removes the modulation through a dial, so the matrix has to hear of it from the registry and
    // not from its own widgets.
    double_click (*item_of (lfo1)->get_atv());
    EXPECT_EQ (registry().get_modulation (lfo1, "master_gain"), nullptr);
    EXPECT_EQ (rows().size(), 3);
    EXPECT_FALSE (rows().contains (lfo1 + " master_gain LFO 1"));
    EXPECT_TRUE (rows_in_order());
    // The table component keeps its own row count, which has to be refreshed along with the row
    // list or the two drift apart.
    EXPECT_EQ (matrix()._table.getNumRows(), 3);

    // The undo brings the modulation back in the tree. The matrix has to add the row again at its
    // sorted place.
    ASSERT_TRUE (undo().undo());
    EXPECT_TRUE (rows().contains (lfo1 + " master_gain LFO 1"));
    EXPECT_TRUE (rows_in_order());
    EXPECT_EQ (matrix()._table.getNumRows(), 4);
}

// Saves a patch with two modulations, replaces sources and modulations by others, and loads the
// patch with the editor open. Rows of the replaced state must not survive among the loaded ones.
TEST_F (ModPage, TheMatrixMatchesALoadedPatch)
{
    shape_strip (model(), { { ID::MAIN_ADSR_TYPE_ID, 0 }, { ID::CFO_TYPE_ID, 1 }, { ID::CFO_TYPE_ID, 2 } });
    registry().get_value_tree().removeAllChildren (nullptr);
    const auto lfo1 = id_of (ID::CFO_TYPE_ID, 1), lfo2 = id_of (ID::CFO_TYPE_ID, 2);
    registry().user_action_create_modulation (lfo1, "master_gain", 0.5f, true);
    registry().user_action_create_modulation (lfo2, "fx1_wet", -0.3f, true);
    const auto file = juce::File::createTempFile (".gravok");
    ASSERT_TRUE (model()._state->save_state_as_file (file, false));

    // Sources and modulations replaced at once: the rows are the loaded patch's.
    shape_strip (model(), { { ID::MAIN_ADSR_TYPE_ID, 0 }, { ID::KEYTRACK_TYPE_ID, 0 } });
    registry().user_action_create_modulation (id_of (ID::KEYTRACK_TYPE_ID, 0), "cfo1_RATE", 0.3f, true);
    ASSERT_TRUE (open());
    ASSERT_TRUE (model().set_plugin_state_from_file (file, false));
    // Waits until both registry and matrix hold two entries. The result is not checked here,
    // because the expectations below report a time-out with the actual numbers.
    test::run_message_loop_until ([&] { return registry().get_num_modulations() == 2 && rows().size() == 2; });

    EXPECT_EQ (registry().get_num_modulations(), 2);
    EXPECT_EQ (rows().size(), registry().get_num_modulations());
    // Sorted copies are compared, since this test is about which rows exist after a load and not
    // about their order.
    auto sorted_rows = rows(), sorted_registry = registry_rows();
    sorted_rows.sort (false);
    sorted_registry.sort (false);
    EXPECT_EQ (sorted_rows, sorted_registry);
    file.deleteFile();
}

TEST_F (ModPage, UnknownModulationsAreLoggedAndMakeNoRow)
{
    ASSERT_TRUE (open());
    const auto before = rows();
    test::LogCapture log;

    // The signals are emitted directly with ids the registry does not hold, so the matrix receives
    // an announcement it cannot look up.
    registry()._on_modulation_added.emit ("ghost", "master_gain");
    registry()._on_modulation_removed.emit ("nobody", "nothing");

    EXPECT_EQ (rows(), before);
    const auto text = log.texts().joinIntoString ("\n");
    EXPECT_TRUE (text.contains ("src=ghost dest=master_gain")) << text;
    EXPECT_TRUE (text.contains ("Cant remove modulation from mod-matrix as it does not exist: src=nobody dest=nothing")) << text;
}

// ---- Selected parameter ------------------------------------------------------------------------

TEST_F (ModPage, TheSelectedParameterIsNamedWhileItShows)
{
    ASSERT_TRUE (open());
    // This slider is bound, so the name shown must come from its parameter as "OUT" and not from
    // this text. The step slider's text, in contrast, is shown as it stands.
    widget<LabeledSlider> ("gain_slider")->set_label_text ("WHATEVER");
    widget<LabeledSlider> ("step_slider")->set_label_text ("STEP 3");
    auto* group = editor.ui()->_selection_groups.get ("slider").get();

    // Covers the ways a name is found: from the bound parameter, or from an unbound slider's text,
    // where "D" becomes "ADSR: D" and "tone" becomes "TONE". `kept` tells whether the selection
    // survives a slider being off screen; "away_slider" loses it and "step_slider" does not.
    const struct
    {
        const char* slider;
        const char* label; // for an unbound slider
        const char* shown;
        bool kept;
    } cases[] {
        { "gain_slider", "", "OUT", true },
        { "attack_slider", "", "ADSR: A", true },
        { "free_slider", "D", "ADSR: D", true },
        { "free_slider", "tone", "TONE", true },
        { "free_slider", "", "", true },
        { "away_slider", "", "", false },
        { "step_slider", "STEP 3", "STEP 3", true },
        { "", "", "", true },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.slider) + " " + c.label);
        // Three rows use the same slider, and selecting it again would be no change. Clearing in
        // between makes each selection an announcement of its own.
        select_parameter ({});
        if (juce::String (c.slider) == "free_slider")
            widget<LabeledSlider> ("free_slider")->set_label_text (c.label);

        select_parameter (c.slider);
        // Checked before the message loop runs: the name of an off-screen slider must not appear
        // even briefly.
        EXPECT_EQ (shown_name()._text, c.shown);
        EXPECT_EQ (caption().isVisible(), juce::String (c.shown).isNotEmpty());

        // A slider off screen is unselected once the selection's announcement is over, and
        // everyone hears it.
        if (juce::String (c.slider).isNotEmpty())
            test::run_message_loop_until (
                [&] { return (group->_the_selected.get() == widget<LabeledSlider> (c.slider)) == c.kept; });
        // For kept sliders the wait above ends at once, so this extra run gives a wrong late
        // removal time to show up.
        test::run_message_loop_for (20);
        EXPECT_EQ (shown_name()._text, c.shown);
        if (juce::String (c.slider).isNotEmpty())
            EXPECT_EQ (group->_the_selected.get() == widget<LabeledSlider> (c.slider), c.kept);
        if (! c.kept)
            for (int i = 0; i < strip().num_items(); ++i)
                EXPECT_FALSE (item (i)->get_atv()->_is_enabled.get()) << i;
    }
}

// Here the slider is on screen when selected and goes away with its tab. The selection of an
// ordinary slider is dropped with it, while a step slider keeps both selection and caption.
TEST_F (ModPage, LeavingASlidersPageDropsItsSelectionButNotAStepSliders)
{
    ASSERT_TRUE (open());
    auto* tabs = page->find_uix<MainTabUix>();
    ASSERT_NE (tabs, nullptr);
    widget<LabeledSlider> ("step_slider")->set_label_text ("STEP 1");
    auto* group = editor.ui()->_selection_groups.get ("slider").get();

    for (const juce::String slider : { "away_slider", "step_slider" })
    {
        SCOPED_TRACE (slider);
        tabs->switch_to_tab ("fx1_btn");
        select_parameter (slider);
        ASSERT_TRUE (caption().isVisible());

        tabs->switch_to_tab ("mod_btn");
        ASSERT_FALSE (widget<LabeledSlider> (slider)->isShowing());
        const bool kept = slider == "step_slider";
        // Checked without running the message loop, so the selection has to be dropped during the
        // tab switch itself.
        EXPECT_EQ (group->_the_selected.get() == widget<LabeledSlider> (slider), kept);
        EXPECT_EQ (caption().isVisible(), kept);
        EXPECT_EQ (shown_name()._text, kept ? "STEP 1" : "");
        if (! kept)
            for (int i = 0; i < strip().num_items(); ++i)
                EXPECT_FALSE (item (i)->get_atv()->_is_enabled.get()) << "the dials follow the dropped selection";
    }

    // A fresh editor hides the caption until a parameter is selected.
    select_parameter ("gain_slider");
    editor.close();
    ASSERT_TRUE (open());
    EXPECT_EQ (shown_name()._text, "");
    EXPECT_FALSE (caption().isVisible());
}

// ---- Bad input ---------------------------------------------------------------------------------

TEST_F (ModPage, ADialOfAMissingSourceIsLoggedAndCreatesNothing)
{
    ASSERT_TRUE (open());
    select_parameter ("gain_slider");
    test::LogCapture log;
    auto* exp = widget<ModSrcExpItemWidget> ("exp1");
    // Points the first expression dial at an id that no source has. The failed lookup is logged,
    // and the dial stays in place with nothing to modulate.
    page->sync_mod_src_item_atv (exp, "no_such_source");
    EXPECT_TRUE (log.texts().contains ("ATVSyncer::ctor with non-xisting ModSrc no_such_source"));

    undo().clearUndoHistory();
    // On a valid source this value would create a modulation on master_gain. Here neither the
    // registry nor the undo history may gain anything.
    exp->get_atv()->setValue (0.3, juce::sendNotificationSync);
    EXPECT_EQ (registry().get_modulation ("no_such_source", "master_gain"), nullptr);
    EXPECT_FALSE (undo().canUndo());
}

// The replacement layout lacks the page's widgets. It has to be set before open(), and the log has
// to start before it as well, because the error is written while the page is being built.
TEST_F (ModPage, WithoutItsWidgetsThePageLogsAndBuildsNothing)
{
    editor.use_layout_script (test::page_test_layout());
    test::LogCapture log;
    ASSERT_TRUE (open());
    EXPECT_TRUE (log.static_errors().contains ("UixSet failed"));

    // Sources still come and go without an item to show them.
    const auto added = state().user_action_append_mod_src (ID::CFO_TYPE_ID.toString());
    // An append may be refused with an invalid tree, and then there is no step to undo.
    if (added.isValid())
        EXPECT_TRUE (undo().undo());
}

// Goes through the page's remaining reactions on the same reduced layout: each has to log the
// missing widgets and still do its work in the model.
TEST_F (ModPage, WithoutItsWidgetsTheMenusMatrixAndDisplayLogAndGoOn)
{
    editor.use_layout_script (test::page_test_layout());
    shape_strip (model(), { { ID::MAIN_ADSR_TYPE_ID, 0 }, { ID::CFO_TYPE_ID, 1 } });
    ASSERT_TRUE (open());
    catch_menus();
    const auto lfo1 = id_of (ID::CFO_TYPE_ID, 1);

    // Without the strip the plus menu opens at the mouse, and still adds.
    {
        test::LogCapture log;
        page->show_plus_popupmenu();
        ASSERT_EQ (menus.size(), 1u);
        // The menu is normally attached to the strip. Without one the editor becomes the target,
        // as for menus that open at the mouse.
        EXPECT_EQ (menus.back().options.getTargetComponent(), editor.ui());
        EXPECT_TRUE (log.static_errors().contains ("UixSet failed"));
        ASSERT_TRUE (pick ("KEYTRACK"));
        EXPECT_TRUE (id_of (ID::KEYTRACK_TYPE_ID, 0).isNotEmpty());
    }

    // Without the matrix and the labels every change is a log line and nothing else.
    {
        test::LogCapture log;
        registry().user_action_create_modulation (lfo1, "master_gain", 0.5f, true);
        registry().user_action_remove_modulation (lfo1, "master_gain");
        select_parameter ("gain_slider");
        // The selection belongs to the editor and not to the missing labels, so it has to be set
        // all the same.
        EXPECT_EQ (editor.ui()->_selection_groups.get ("slider")->_the_selected.get(), widget<LabeledSlider> ("gain_slider"));
        select_parameter ({});
        EXPECT_FALSE (log.static_errors().isEmpty());
        // Each error must be the one about missing widgets. Any other text would mean that a
        // reaction went on past the missing widget and failed later.
        for (const auto& e : log.static_errors())
            EXPECT_EQ (e, "UixSet failed");
    }

    // An unknown source modulates nothing.
    menus.clear();
    // Calls the handler directly, without an observer, so the held right button has to be set and
    // cleared by hand. The menu is there as soon as the call returns, with no message loop run.
    Mods::currentModifiers = Mods::rightButtonModifier;
    page->on_setup_item_mouse_down ("no_such_source");
    Mods::currentModifiers = {};
    EXPECT_EQ (last_menu(), juce::StringArray ("HAS NO TARGETS (off)"));
}

} // namespace mod_sys_uix_test
} // namespace tlvn
