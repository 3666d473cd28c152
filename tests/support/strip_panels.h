#pragma once

// The block panels of a real instance's module strips: the product editor opened with emptied
// strips, blocks added through a strip's page as a pick in its plus menu adds them, their panels
// found in the strip widget, and a type's panel hooks counted while they run as the product's.

#include "blocks/block_chain.h"
#include "blocks/block_strip_state.h"
#include "blocks/voice_block.h"
#include "params/float_value.h"
#include "params/plugin_param.h"
#include "state/tlvn_undo_manager.h"
#include "support/editor_fixture.h"
#include "support/test_environment.h"
#include "the_editor/sound_pages/block_panel_hooks.h"
#include "the_editor/sound_pages/block_strip_uix.h"
#include "the_editor/sound_pages/block_strip_widget.h"
#include "the_editor/sound_pages/block_widget.h"
#include "the_editor/the_ui.h"
#include "the_plugin/the_model.h"

#include <gtest/gtest.h>

#include <memory>
#include <thread>

namespace tlvn::test
{

/** Counts the runs of a block type's panel hooks while it lives; each run goes on to the hook
    the type had. */
class CountedHooks
{
public:
    explicit CountedHooks (const juce::String& type_id)
        : _product (BlockPanelHooks::find (type_id))
        , _scoped (type_id, counting (_product, _ui_runs, _uix_runs))
    {
    }

    int ui_runs() const { return *_ui_runs; }
    int uix_runs() const { return *_uix_runs; }

private:
    static BlockPanelHooks::Hooks counting (const BlockPanelHooks::Hooks& product, std::shared_ptr<int> ui_runs,
                                            std::shared_ptr<int> uix_runs)
    {
        BlockPanelHooks::Hooks hooks;
        if (product.init_ui)
            hooks.init_ui = [run = product.init_ui, ui_runs] (UiKit* kit, PluginUi* ui) {
                ++*ui_runs;
                run (kit, ui);
            };
        if (product.init_uix)
            hooks.init_uix = [run = product.init_uix, uix_runs] (UiKit& kit, TheUixBase& uix, BlockWidget* panel) {
                ++*uix_runs;
                run (kit, uix, panel);
            };
        return hooks;
    }

    std::shared_ptr<int> _ui_runs = std::make_shared<int> (0);
    std::shared_ptr<int> _uix_runs = std::make_shared<int> (0);
    BlockPanelHooks::Hooks _product;
    BlockPanelHooks::Scoped _scoped;
};

/** The product editor on a real instance, its module strips emptied of the default patch's
    blocks and the undo history cleared. */
class StripPanelsWindow : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (! has_display())
            GTEST_SKIP() << "no display";
        ASSERT_NE (editor.open(), nullptr);
        ui = editor.product();
        ASSERT_NE (ui, nullptr);
        model = ui->_model;
        ASSERT_NE (model, nullptr);

        undo().start_new_transaction ("Empty the strips");
        for (const auto* id : { "midi", "osc1", "fil", "fx1" })
            page (id).strip_state->user_action_remove_all();
        undo().stop_transaction();
        undo().clearUndoHistory();
    }

    TlvnUndoManager& undo() { return *model->get_undo_manager(); }

    /** The strip page of the chain id ("midi", "osc1", "fil", "fx1"). */
    BlockStripUix& page (const juce::String& strip_id)
    {
        for (const auto& piece : ui->_uixset->_uixes)
            if (auto* found = dynamic_cast<BlockStripUix*> (piece.get()); found != nullptr && found->strip_id() == strip_id)
                return *found;
        ADD_FAILURE() << "no strip page " << strip_id;
        throw std::runtime_error ("no strip page");
    }

    /** The first instance of the type in the strip's chain. */
    std::shared_ptr<VoiceBlock> pooled (const juce::String& strip_id, const juce::String& type_id)
    {
        const auto found = page (strip_id).strip_state->_reference_chain->get_fx_of_type (type_id);
        return found.empty() ? nullptr : found.front();
    }

    /** Adds the type's first instance as a pick in the strip's plus menu does; its panel. */
    BlockWidget* add (const juce::String& strip_id, const juce::String& type_id)
    {
        const auto block = pooled (strip_id, type_id);
        if (block == nullptr)
        {
            ADD_FAILURE() << "no block " << type_id;
            return nullptr;
        }
        page (strip_id).add_block (BlockBase (*block), block);
        return panel_of (strip_id, *block);
    }

    /** The panel the strip shows for the block, or null. */
    BlockWidget* panel_of (const juce::String& strip_id, const VoiceBlock& block)
    {
        auto* strip = page (strip_id).find_strip_widget();
        return strip != nullptr ? find_panel (*strip, block) : nullptr;
    }

    static BlockWidget* find_panel (juce::Component& in, const VoiceBlock& block)
    {
        for (auto* child : in.getChildren())
        {
            if (auto* panel = dynamic_cast<BlockWidget*> (child); panel != nullptr && panel->_block.get() == &block)
                return panel;
            if (auto* found = find_panel (*child, block))
                return found;
        }
        return nullptr;
    }

    template <typename T>
    static T* element (BlockWidget& panel, const juce::String& name)
    {
        return component_as<T> (panel._kit._try_get_as_component (name));
    }

    /** The host moves the parameter, from a thread of its own, as automation does. */
    static void automate (PluginParam& param, float ranged)
    {
        auto* host = dynamic_cast<HostParameter*> (param.value.get());
        ASSERT_NE (host, nullptr) << param.description.type_id;
        const float value_01 = param.value->convert_to_01 (ranged);
        std::thread ([host, value_01] { host->get_parameter().setValueNotifyingHost (value_01); }).join();
    }

    /** The block's parameter at its index: floats first, then the others. */
    static PluginParam& param (const BlockWidget& panel, int index) { return *panel._block->_params[(size_t) index]; }

    EditorFixture editor;
    TheUi* ui = nullptr;
    TheModel* model = nullptr;
};

} // namespace tlvn::test
