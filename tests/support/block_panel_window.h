#pragma once

#include "blocks/block_chain.h"
#include "blocks/block_strip_state.h"
#include "blocks/voice_block.h"
#include "params/float_value.h"
#include "params/param_registry.h"
#include "params/plugin_param.h"
#include "state/the_state.h"
#include "state/tlvn_undo_manager.h"
#include "support/block_menus.h"
#include "support/editor_fixture.h"
#include "the_editor/sound_pages/block_panel_hooks.h"
#include "the_editor/sound_pages/block_strip_uix.h"
#include "the_editor/sound_pages/block_strip_widget.h"
#include "the_editor/sound_pages/block_widget.h"
#include "the_editor/the_ui.h"
#include "the_plugin/the_model.h"
#include "widgets/labeled_slider.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <thread>
#include <vector>

namespace tlvn::test
{

/** The product editor of a real instance with its module strips emptied and no undo history:
    blocks come in through a strip's plus menu, as a user adds them, and each gets the panel the
    strip builds. The hooks of the types a test watches count their runs. */
class BlockPanelWindow
{
public:
    /** Opens the editor; false when it does not open. */
    bool open()
    {
        if (editor.open() == nullptr || editor.product() == nullptr)
            return false;
        auto& state = *model()._state;
        if (! run_message_loop_until ([&] { return ! state._undo_redo_mode; }))
            return false;
        undo().start_new_transaction ("Empty the strips");
        for (const auto* id : { "midi", "osc1", "fil", "fx1" })
            if (auto* page = strip_page (id))
                page->strip_state->user_action_remove_all();
        undo().stop_transaction();
        undo().clearUndoHistory();
        return true;
    }

    TheModel& model() { return editor.instance.model(); }
    TlvnUndoManager& undo() { return *model().get_undo_manager(); }
    int undo_steps() { return undo().getUndoDescriptions().size(); }
    std::shared_ptr<PluginParam> param (const juce::String& id) { return model().get_param_registry()->get_param (id); }

    BlockStripUix* strip_page (const juce::String& strip_id)
    {
        for (const auto& piece : editor.product()->_uixset->_uixes)
            if (auto* found = dynamic_cast<BlockStripUix*> (piece.get()); found != nullptr && found->strip_id() == strip_id)
                return found;
        return nullptr;
    }

    /** Counts the runs of the type's hooks from now on, passing every call to the product's. */
    void watch_hooks (const juce::String& type_id)
    {
        const auto product = BlockPanelHooks::find (type_id);
        auto& count = runs[type_id];
        BlockPanelHooks::Hooks counting;
        if (product.init_ui)
            counting.init_ui = [&count, f = product.init_ui] (UiKit* kit, PluginUi* ui) {
                ++count;
                f (kit, ui);
            };
        if (product.init_uix)
            counting.init_uix = [&count, f = product.init_uix] (UiKit& kit, TheUixBase& uix, BlockWidget* panel) {
                ++count;
                f (kit, uix, panel);
            };
        lent.push_back (std::make_unique<BlockPanelHooks::Scoped> (type_id, std::move (counting)));
    }

    /** Picks the type in the strip's plus menu and returns the panel the strip shows for it. */
    BlockWidget* add (const juce::String& strip_id, const juce::String& type_id)
    {
        auto* page = strip_page (strip_id);
        if (page == nullptr)
            return nullptr;
        const auto pool = page->strip_state->_reference_chain->get_fx_of_type (type_id);
        if (pool.empty())
            return nullptr;
        const auto menu = page->create_plus_menu();
        for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
            if (it.getItem().text == pool.front()->_name && it.getItem().action != nullptr)
            {
                it.getItem().action();
                run_message_loop_for (20);
                return find_panel (*page->find_strip_widget(), type_id);
            }
        return nullptr;
    }

    /** The panel of a block of that type inside `root`, or null. */
    static BlockWidget* find_panel (juce::Component& root, const juce::String& type_id)
    {
        for (auto* child : root.getChildren())
        {
            if (auto* panel = dynamic_cast<BlockWidget*> (child); panel != nullptr && panel->_block->_tid == type_id)
                return panel;
            if (auto* found = find_panel (*child, type_id))
                return found;
        }
        return nullptr;
    }

    /** Sets the parameter's normalised value as a host does, from a thread of its own. */
    void host_sets (const std::shared_ptr<PluginParam>& p, float value_01)
    {
        auto* host = dynamic_cast<HostParameter*> (p->value.get());
        ASSERT_NE (host, nullptr) << p->description.type_id;
        std::thread ([host, value_01] { host->get_parameter().setValueNotifyingHost (value_01); }).join();
    }

    /** Sets the parameter's normalised value as one named edit, as a dial or switch of the panel
        does. */
    void user_sets (const std::shared_ptr<PluginParam>& p, float value_01)
    {
        auto& value = *p->value;
        undo().start_new_transaction (value._undo_name);
        value.begin_gesture();
        value.set_value_01_as_part_of_gesture (value_01);
        value.end_gesture();
        undo().stop_transaction();
    }

    /** The element of the panel under that name, as a T; null when missing. */
    template <typename T>
    static T* element (BlockWidget& panel, const juce::String& name)
    {
        return component_as<T> (panel._kit._try_get_as_component (name));
    }

    /** Whether the panel's element is greyed out; a missing one fails the test. */
    static bool greyed (BlockWidget& panel, const juce::String& name)
    {
        auto* e = element<Layoutable> (panel, name);
        EXPECT_NE (e, nullptr) << name;
        return e != nullptr && e->_grayed_out;
    }

    /** The slider's caption shows something else while it is dragged and its name again after. */
    static void expect_value_while_moving (BlockWidget& panel, const juce::String& name)
    {
        auto* slider = element<LabeledSlider> (panel, name);
        ASSERT_NE (slider, nullptr) << name;
        const auto caption = slider->get_label_text();
        slider->_observer._on_mouse_drag.emit();
        EXPECT_NE (slider->get_label_text(), caption) << name;
        slider->_observer._on_mouse_up.emit();
        EXPECT_EQ (slider->get_label_text(), caption) << name;
    }

    /** A block type, the layout its panel must come from, how often its hooks run for one panel
        and what else its panel must show. */
    struct PanelCase
    {
        const char* type_id;
        const char* layout;
        int hook_runs;
        std::function<void (BlockWidget&)> check;
    };

    /** Adds each type through the strip in turn, checks its panel, and empties the strip again
        (a strip has room for a few panels only). */
    void expect_panels (const juce::String& strip_id, const std::vector<PanelCase>& cases)
    {
        for (const auto& c : cases)
        {
            SCOPED_TRACE (c.type_id);
            watch_hooks (c.type_id);
            auto* panel = add (strip_id, c.type_id);
            ASSERT_NE (panel, nullptr);
            EXPECT_EQ (panel->_layout_id, c.layout);
            EXPECT_EQ (runs[c.type_id], c.hook_runs);
            c.check (*panel);
            strip_page (strip_id)->strip_state->user_action_remove_all();
            run_message_loop_for (20);
        }
    }

    /** An undo as the undo button makes it. */
    void step_back()
    {
        auto& s = *model()._state;
        s._undo_redo_mode = true;
        undo().undo();
        s.end_undo_redo_transaction();
    }

    EditorFixture editor;
    std::map<juce::String, int> runs;

private:
    std::vector<std::unique_ptr<BlockPanelHooks::Scoped>> lent;
};

/** Runs the action of the menu's item with that text, as a pick does. */
inline void pick_item (const juce::PopupMenu& menu, const juce::String& text)
{
    const auto* item = find_menu_item (menu, text);
    ASSERT_NE (item, nullptr) << text << " in " << describe_menu (menu);
    ASSERT_TRUE (item->action != nullptr) << text;
    item->action();
}

/** While it lives, the menus panels open come here instead of the screen: the last one is kept
    for the test to read and pick from. */
class PanelMenuCatcher
{
public:
    PanelMenuCatcher()
    {
        BlockUix::_tested_menus = [this] (juce::PopupMenu& menu) {
            last = menu;
            ++opened;
        };
    }
    ~PanelMenuCatcher() { BlockUix::_tested_menus = nullptr; }

    PanelMenuCatcher (const PanelMenuCatcher&) = delete;
    PanelMenuCatcher& operator= (const PanelMenuCatcher&) = delete;

    /** Runs the action of the last menu's item with that text, as a pick does. */
    void pick (const juce::String& text) const { pick_item (last, text); }

    juce::PopupMenu last;
    int opened = 0;
};

/** The window as a test fixture: skips without a display, fails when the editor does not open. */
class BlockPanelTest
    : public ::testing::Test
    , public BlockPanelWindow
{
protected:
    void SetUp() override
    {
        if (! has_display())
            GTEST_SKIP() << "no display";
        ASSERT_TRUE (open());
    }
};

} // namespace tlvn::test
