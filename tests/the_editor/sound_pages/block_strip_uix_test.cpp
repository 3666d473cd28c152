// The module strips in a real editor on a real instance with the product's catalogues: the
// strip widget mirrors the strip state whatever changes it, and the gestures become the state's
// undo steps.

#include "the_editor/sound_pages/block_strip_uix.h"

#include "blocks/block_chain.h"
#include "blocks/block_strip_state.h"
#include "blocks/voice_block.h"
#include "core/the_log.h"
#include "state/the_state.h"
#include "state/tlvn_undo_manager.h"
#include "support/editor_fixture.h"
#include "support/log_capture.h"
#include "the_editor/sound_pages/block_strip_widget.h"
#include "the_editor/sound_pages/block_widget.h"
#include "the_editor/the_ui.h"
#include "the_plugin/the_model.h"
#include "ui_kit/component_observer.h"
#include "ui_kit/ui_kit.h"
#include "widgets/choice_widget.h"

#include <gtest/gtest.h>

namespace tlvn
{
namespace block_strip_uix_test
{

/** A press on `on` with the given buttons, as the framework hands it to mouse listeners. */
juce::MouseEvent press_on (juce::Component& on, juce::ModifierKeys mods)
{
    const auto now = juce::Time::getCurrentTime();
    return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), { 2.0f, 2.0f }, mods,
                             juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation,
                             juce::MouseInputSource::defaultRotation, juce::MouseInputSource::defaultTiltX,
                             juce::MouseInputSource::defaultTiltY, &on, &on, now, { 2.0f, 2.0f }, now, 1, false);
}

class ModuleStripWindow : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (! test::has_display())
            GTEST_SKIP() << "no display";
        ASSERT_NE (fixture.open(), nullptr);
        ui = fixture.product();
        model = ui->_model;
        ASSERT_NE (model, nullptr);
        TheLog::log_static_msg ("module strip test " + juce::String (::testing::UnitTest::GetInstance()->current_test_info()->name()));

        // The default patch fills some strips; each test starts from empty ones.
        undo().start_new_transaction ("Empty the strips");
        for (const auto* id : { "midi", "osc1", "fil", "fx1" })
            state (id).user_action_remove_all();
        undo().stop_transaction();
        undo().clearUndoHistory();
    }

    /** Until no menu is open. */
    static void close_menus()
    {
        test::run_message_loop_until ([] { return ! juce::PopupMenu::dismissAllActiveMenus(); });
    }

    void TearDown() override { close_menus(); }

    BlockStripUix& uix (const juce::String& id)
    {
        for (const auto& piece : ui->_uixset->_uixes)
            if (auto* found = dynamic_cast<BlockStripUix*> (piece.get()); found != nullptr && found->strip_id() == id)
                return *found;
        ADD_FAILURE() << "no strip page " << id;
        throw std::runtime_error ("no strip page");
    }

    BlockStripWidget& widget (const juce::String& id) { return *uix (id).find_strip_widget(); }
    BlockStripState& state (const juce::String& id) { return *uix (id).strip_state; }
    TlvnUndoManager& undo() { return *model->get_undo_manager(); }

    /** The pooled block of the strip's chain with this type id (its first instance). */
    std::shared_ptr<VoiceBlock> pooled (const juce::String& id, const juce::String& tid)
    {
        const auto found = state (id)._reference_chain->get_fx_of_type (tid);
        return found.empty() ? nullptr : found.front();
    }

    /** A pick in the strip's plus menu of the entry showing this type. */
    void pick (const juce::String& id, const juce::String& tid)
    {
        const auto block = pooled (id, tid);
        ASSERT_NE (block, nullptr) << tid;
        const auto menu = uix (id).create_plus_menu();
        for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
            if (it.getItem().text == block->_name && it.getItem().action != nullptr)
            {
                it.getItem().action();
                return;
            }
        ADD_FAILURE() << "no enabled entry " << block->_name;
    }

    /** The pick of "REMOVE" in the right-click menu of the strip's child i. */
    void choose_remove (const juce::String& id, int i)
    {
        const auto menu = uix (id).create_remove_menu (state (id)._tree.getChild (i));
        for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
            if (it.getItem().text == "REMOVE" && it.getItem().action != nullptr)
            {
                it.getItem().action();
                return;
            }
        ADD_FAILURE() << "no REMOVE";
    }

    /** The strip tree: instance ids in order. */
    juce::String tree (const juce::String& id)
    {
        juce::StringArray iids;
        for (const auto& child : state (id)._tree)
            iids.add (BlockBase (child)._iid);
        return iids.joinIntoString (" ");
    }

    /** What the widget shows, in strip order: the block of each panel, "<" before a left one,
        ">" before a right one, "?" for a block without panel. */
    juce::String shown (const juce::String& id)
    {
        auto& w = widget (id);
        juce::StringArray parts;
        for (int i = 0; i < w.index_map.size(); ++i)
        {
            const int zone = w.index_map[i];
            const int at = w.count_before (zone, i);
            juce::Component* c = zone == -1  ? (at < w._left.size() ? w._left._components[(size_t) at].get() : nullptr)
                                 : zone == 1 ? (at < w._right.size() ? w._right._components[(size_t) at].get() : nullptr)
                                 : zone == 0 ? w._strip.get_item (at)
                                             : nullptr;
            auto* panel = dynamic_cast<BlockWidget*> (c);
            const juce::String mark = zone == -1 ? "<" : zone == 1 ? ">" : "";
            parts.add (panel != nullptr ? mark + panel->_block->_iid : "?");
        }
        // Every panel of a part is in the map, and no more.
        int left = 0, mid = 0, right = 0;
        for (const int zone : w.index_map)
            (zone == -1 ? left : zone == 1 ? right : zone == 0 ? mid : left) += zone == BlockStripWidget::no_panel ? 0 : 1;
        EXPECT_EQ (left, w._left.size());
        EXPECT_EQ (mid, w._strip.num_items());
        EXPECT_EQ (right, w._right.size());
        return parts.joinIntoString (" ");
    }

    /** The widget shows exactly the tree, each block in its part. */
    void expect_mirror (const juce::String& id)
    {
        juce::StringArray expected;
        for (const auto& child : state (id)._tree)
        {
            const auto block = state (id)._reference_chain->get_fx_from_set (child);
            ASSERT_NE (block, nullptr);
            const juce::String mark = block->_sort_order < 0 ? "<" : block->_sort_order >= 1000 ? ">" : "";
            expected.add (mark + block->_iid);
        }
        EXPECT_EQ (shown (id), expected.joinIntoString (" "));
        auto& w = widget (id);
        EXPECT_EQ (w._strip.get_max_items(), juce::jmax (1, w.n_slots - w._left.size() - w._right.size()));
    }

    /** An undo or a redo as the undo buttons make it. */
    void step (bool back)
    {
        auto& s = *model->_state;
        s._undo_redo_mode = true;
        if (back)
            undo().undo();
        else
            undo().redo();
        s.end_undo_redo_transaction();
    }

    /** The strip's own id of the pooled blocks: those of sort order 0, in pool order. */
    juce::StringArray middle_types (const juce::String& id, int count)
    {
        juce::StringArray tids;
        for (const auto& block : state (id)._reference_chain->_pool)
            if (block->_sort_order == 0 && ! tids.contains (block->_tid) && tids.size() < count)
                tids.add (block->_tid);
        return tids;
    }

    test::EditorFixture fixture;
    TheUi* ui = nullptr;
    TheModel* model = nullptr;
};

// The editor opens on the default patch, whose blocks the strips show; emptied, a strip shows
// its plus button alone.
TEST (ModuleStripWindowOpen, EveryStripShowsItsTreeWhenTheEditorOpens)
{
    if (! test::has_display())
        GTEST_SKIP() << "no display";
    test::EditorFixture fixture;
    ASSERT_NE (fixture.open(), nullptr);
    auto& model = *fixture.product()->_model;
    int blocks = 0;
    for (const auto& strip : { model._midi_strip, model._osc1_strip, model._fil_strip, model._fx1_strip })
        blocks += strip->_tree.getNumChildren();
    EXPECT_GT (blocks, 0) << "the default patch has blocks to show";

    for (const auto& piece : fixture.product()->_uixset->_uixes)
        if (auto* page = dynamic_cast<BlockStripUix*> (piece.get()))
        {
            SCOPED_TRACE (page->strip_id());
            EXPECT_EQ (page->strip_widget_name, page->strip_id() + "_strip");
            EXPECT_EQ (page->get_uikit(), &fixture.product()->_uikit);
            auto* w = page->find_strip_widget();
            ASSERT_NE (w, nullptr);
            juce::StringArray tree;
            for (const auto& child : page->strip_state->_tree)
                tree.add (BlockBase (child)._iid);
            EXPECT_EQ (w->index_map.size(), tree.size());
            EXPECT_EQ (w->_strip.num_items() + w->_left.size() + w->_right.size(), tree.size());
        }
}

TEST_F (ModuleStripWindow, AnEmptiedStripShowsOnlyItsPlusButton)
{
    for (const auto* id : { "midi", "osc1", "fil", "fx1" })
    {
        SCOPED_TRACE (id);
        expect_mirror (id);
        auto& w = widget (id);
        EXPECT_EQ (w._strip.num_items() + w._left.size() + w._right.size(), 0);
        EXPECT_TRUE (w._strip.get_plus_button().isVisible());
    }
}

// The chain switch comes on with the block and goes off again with the step's undo; a switch
// that was on is left alone.
TEST_F (ModuleStripWindow, AddingSwitchesTheChainOnInsideTheOneUndoStep)
{
    const struct
    {
        const char* id;
        const char* chain_switch;
        bool on_before;
    } cases[] {
        { "fx1", "fx1_on", false },
        { "fx1", "fx1_on", true },
        { "osc1", "osc1_chain_on", false },
        { "fil", "fil_on", false },
        { "midi", "midi_on", false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.id) + (c.on_before ? " on" : " off"));
        auto& page = uix (c.id);
        page.set_param_01 (c.chain_switch, c.on_before ? 1.0f : 0.0f);
        const auto tid = middle_types (c.id, 1)[0];
        const int children = state (c.id)._tree.getNumChildren();
        undo().clearUndoHistory();

        pick (c.id, tid);
        EXPECT_EQ (state (c.id)._tree.getNumChildren(), children + 1);
        EXPECT_TRUE (page.is_param_on (c.chain_switch));
        EXPECT_EQ (undo().getUndoDescription(), "Add module");
        expect_mirror (c.id);

        step (true);
        EXPECT_EQ (state (c.id)._tree.getNumChildren(), children);
        EXPECT_EQ (page.is_param_on (c.chain_switch), c.on_before);
        EXPECT_FALSE (undo().canUndo());
        expect_mirror (c.id);

        step (false);
        EXPECT_EQ (state (c.id)._tree.getNumChildren(), children + 1);
        EXPECT_TRUE (page.is_param_on (c.chain_switch));
        expect_mirror (c.id);

        step (true);
    }
}

TEST_F (ModuleStripWindow, APlusPressLogsAndOpensTheMenu)
{
    test::LogCapture log;
    widget ("fx1")._on_plus_clicked.emit();
    EXPECT_TRUE (log.texts().contains ("User clicked plus for module-strip fx1"));
    EXPECT_TRUE (juce::PopupMenu::dismissAllActiveMenus());
}

// The oscillator chain's transposer stays in front; a block of sort order 1000 or more at the end.
TEST_F (ModuleStripWindow, EachBlockGoesToThePartOfItsSortOrder)
{
    std::shared_ptr<VoiceBlock> front;
    for (const auto& block : state ("osc1")._reference_chain->_pool)
        if (block->_sort_order < 0)
            front = block;
    ASSERT_NE (front, nullptr);
    EXPECT_EQ (front->_sort_order, -10);

    const auto osc_types = middle_types ("osc1", 2);
    pick ("osc1", osc_types[0]);
    pick ("osc1", front->_tid);
    pick ("osc1", osc_types[1]);
    EXPECT_EQ (shown ("osc1"), "<" + front->_iid + " " + pooled ("osc1", osc_types[0])->_iid + " "
                                   + pooled ("osc1", osc_types[1])->_iid);
    expect_mirror ("osc1");
    EXPECT_EQ (widget ("osc1")._strip.get_max_items(), 2);
    EXPECT_FLOAT_EQ (widget ("osc1")._left._hints.W, 1.0f);

    // No product type sorts to the end, so the test gives one that order for a moment.
    const auto fx_types = middle_types ("fx1", 2);
    auto last = pooled ("fx1", fx_types[0]);
    last->_sort_order = 1000;
    pick ("fx1", fx_types[0]);
    pick ("fx1", fx_types[1]);
    EXPECT_EQ (shown ("fx1"), pooled ("fx1", fx_types[1])->_iid + " >" + last->_iid);
    expect_mirror ("fx1");
    EXPECT_FLOAT_EQ (widget ("fx1")._right._hints.W, 1.0f);

    // Removing the only panel of a fixed part gives its place back to the middle.
    test::LogCapture log;
    choose_remove ("fx1", 1);
    EXPECT_TRUE (log.texts().contains ("User chose REMOVE for block strip fx1"));
    EXPECT_EQ (undo().getUndoDescription(), "Remove Module " + last->_iid + " from fx1");
    last->_sort_order = 0;
    expect_mirror ("fx1");
    EXPECT_FLOAT_EQ (widget ("fx1")._right._hints.W, 0.001f);
    EXPECT_FLOAT_EQ (widget ("fx1")._strip._hints.W, 3.0f);
    EXPECT_EQ (widget ("fx1")._strip.get_max_items(), 3);

    choose_remove ("osc1", 0);
    expect_mirror ("osc1");
    EXPECT_EQ (widget ("osc1")._strip.get_max_items(), 3);

    // Emptied, a strip shows its plus button alone.
    choose_remove ("fx1", 0);
    EXPECT_EQ (widget ("fx1")._strip.num_items(), 0);
    EXPECT_TRUE (widget ("fx1")._strip.get_plus_button().isVisible());
}

// Drags reach the state as its own undo steps, logged whether the state takes them or not; the
// widget changes only when the state does.
TEST_F (ModuleStripWindow, DragsMoveAndRemoveThroughTheState)
{
    const auto types = middle_types ("fx1", 3);
    for (const auto& tid : types)
        pick ("fx1", tid);
    const auto a = pooled ("fx1", types[0])->_iid, b = pooled ("fx1", types[1])->_iid, c = pooled ("fx1", types[2])->_iid;
    ASSERT_EQ (tree ("fx1"), a + " " + b + " " + c);
    auto& w = widget ("fx1");
    undo().clearUndoHistory();

    {
        test::LogCapture log;
        w._strip._on_item_changed_order.emit (1, 1);
        EXPECT_TRUE (log.texts().contains ("Change order of modules for fx1 old_idx=1 new_idx=1"));
        EXPECT_EQ (tree ("fx1"), a + " " + b + " " + c);
        EXPECT_FALSE (undo().canUndo());
    }

    w._strip._on_item_changed_order.emit (0, 2);
    EXPECT_EQ (tree ("fx1"), b + " " + c + " " + a);
    EXPECT_EQ (undo().getUndoDescription(), "Swap Modules 0 and 2 in fx1");
    expect_mirror ("fx1");

    {
        test::LogCapture log;
        w._strip._on_item_dropped_outside.emit (1);
        EXPECT_TRUE (log.texts().contains ("Remove module for fx1 vt_idx=1"));
        EXPECT_EQ (tree ("fx1"), b + " " + a);
        expect_mirror ("fx1");
    }

    // Undo and redo take the same path back.
    step (true);
    EXPECT_EQ (tree ("fx1"), b + " " + c + " " + a);
    expect_mirror ("fx1");
    step (true);
    EXPECT_EQ (tree ("fx1"), a + " " + b + " " + c);
    expect_mirror ("fx1");
    step (false);
    step (false);
    EXPECT_EQ (tree ("fx1"), b + " " + a);
    expect_mirror ("fx1");

    // A move into the oscillator strip's fixed front is refused by the state and leaves the widget.
    std::shared_ptr<VoiceBlock> front;
    for (const auto& block : state ("osc1")._reference_chain->_pool)
        if (block->_sort_order < 0)
            front = block;
    pick ("osc1", front->_tid);
    pick ("osc1", middle_types ("osc1", 1)[0]);
    const auto before = shown ("osc1");
    test::LogCapture log;
    widget ("osc1")._on_item_changed_order.emit (1, 0);
    EXPECT_TRUE (log.texts().contains ("Change order of modules for osc1 old_idx=1 new_idx=0"));
    EXPECT_EQ (shown ("osc1"), before);
    expect_mirror ("osc1");
}

TEST_F (ModuleStripWindow, RightClickOffersRemoveOnlyOnThePanelsOwnArea)
{
    const auto tid = middle_types ("fx1", 1)[0];
    pick ("fx1", tid);
    pick ("midi", middle_types ("midi", 1)[0]);
    auto& panel = dynamic_cast<BlockWidget&> (*widget ("fx1")._strip.get_item (0));
    auto& kit = panel._kit;

    EXPECT_TRUE (BlockStripUix::offers_remove_menu_over (&panel, panel));
    for (const auto* name : { "block_name", "burger", "p_0" })
    {
        SCOPED_TRACE (name);
        auto* part = kit._try_get_as_component (name);
        ASSERT_NE (part, nullptr);
        EXPECT_FALSE (BlockStripUix::offers_remove_menu_over (part, panel));
        // Also a press on anything inside it.
        if (part->getNumChildComponents() > 0)
            EXPECT_FALSE (BlockStripUix::offers_remove_menu_over (part->getChildComponent (0), panel));
    }
    ChoiceWidget choice (ui);
    panel.addChildComponent (choice);
    EXPECT_FALSE (BlockStripUix::offers_remove_menu_over (&choice, panel));
    panel.removeChildComponent (&choice);

    // A right press on the panel opens the menu, a left one does not, nor one on the MIDI strip.
    const struct
    {
        const char* what;
        BlockWidget* on;
        juce::ModifierKeys mods;
        bool opens;
    } presses[] {
        { "right", &panel, juce::ModifierKeys::rightButtonModifier, true },
        { "ctrl", &panel, juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier | juce::ModifierKeys::ctrlModifier), true },
        { "left", &panel, juce::ModifierKeys::leftButtonModifier, false },
        { "midi", dynamic_cast<BlockWidget*> (widget ("midi")._strip.get_item (0)), juce::ModifierKeys::rightButtonModifier, false },
    };
    for (const auto& p : presses)
    {
        SCOPED_TRACE (p.what);
        ASSERT_NE (p.on, nullptr);
        close_menus();
        juce::ModifierKeys::currentModifiers = p.mods;
        p.on->_observer.mouse_down.emit (press_on (*p.on, p.mods));
        juce::ModifierKeys::currentModifiers = {};
        EXPECT_EQ (juce::PopupMenu::dismissAllActiveMenus(), p.opens);
    }
}

TEST_F (ModuleStripWindow, APresetLoadRebuildsTheStripThroughTheSignals)
{
    const auto types = middle_types ("fx1", 2);
    pick ("fx1", types[0]);
    pick ("fx1", types[1]);
    const auto saved = tree ("fx1");
    test::TempFolder folder;
    const auto file = folder.file ("TWO.gravok");
    ASSERT_TRUE (model->_state->save_state_as_file (file, false));

    choose_remove ("fx1", 0);
    choose_remove ("fx1", 0);
    pick ("fx1", middle_types ("fx1", 3)[2]);
    ASSERT_NE (tree ("fx1"), saved);

    ASSERT_TRUE (model->set_plugin_state_from_file (file, false));
    ASSERT_TRUE (test::run_message_loop_until ([&] { return tree ("fx1") == saved; }));
    expect_mirror ("fx1");
}

// Positions out of range and a child the chain holds no block for change nothing they should
// not: the later removals still find their own panels.
TEST_F (ModuleStripWindow, BadPositionsAndChildrenWithoutABlockTouchNoWrongPanel)
{
    const auto types = middle_types ("fx1", 2);
    pick ("fx1", types[0]);
    pick ("fx1", types[1]);
    const auto a = pooled ("fx1", types[0])->_iid, b = pooled ("fx1", types[1])->_iid;
    auto& s = state ("fx1");
    auto& page = uix ("fx1");

    auto strip_tree = s._tree;
    s._on_fx_removed.emit (strip_tree, 7);
    s._on_fx_removed.emit (strip_tree, -1);
    s._on_order_changed.emit (-1, 1);
    s._on_order_changed.emit (0, 9);
    page.add_block_widget (42);
    page.add_block_widget (-3);
    EXPECT_EQ (shown ("fx1"), a + " " + b);

    BlockBase ghost;
    ghost._iid = "Ghost_1";
    ghost._tid = "Ghost";
    ghost._uid = "fx1_Ghost_1";
    s._tree.addChild (ghost.to_value_tree(), 1, nullptr);
    EXPECT_EQ (shown ("fx1"), a + " ? " + b);
    EXPECT_EQ (widget ("fx1").tree_index_of_middle (1), 2);

    choose_remove ("fx1", 2);
    EXPECT_EQ (shown ("fx1"), a + " ?");
    s._tree.removeChild (1, nullptr);
    EXPECT_EQ (shown ("fx1"), a);
    expect_mirror ("fx1");
}

} // namespace block_strip_uix_test
} // namespace tlvn
