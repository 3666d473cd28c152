/*
 * Assembles the page of one LFO and keeps it ticking. The constructor registers the parts built in
 * code with the kit, lets the layout script arrange them, and only then creates the controllers,
 * which look widgets up in that kit by name. From there the timer drives the mapper strip and the
 * LFO controller, until the destructor stops it and releases the controllers ahead of the kit.
 */
#include "the_editor/modulation_page/mod_src_cfo_widget.h"

#include "blocks/block_chain.h"
#include "blocks/block_strip_state.h"
#include "core/binary_image.h"
#include "core/the_log.h"
#include "core/var_reading.h"
#include "modulation/modulation_registry.h"
#include "state/ids.h"
#include "state/vt_helpers.h"
#include "the_editor/modulation_page/mod_src_cfo_uix.h"
#include "the_editor/sound_pages/block_strip_uix.h"
#include "the_editor/sound_pages/block_strip_widget.h"
#include "the_editor/the_ui.h"
#include "the_plugin/the_model.h"
#include "ui_kit/layout_reader.h"
#include "ui_kit/plugin_ui.h"
#include "widgets/buttons/svg_action_button.h"
#include "widgets/modulation_editors/mseg_display.h"
#include "widgets/text_label.h"

namespace tlvn
{

ModSrcCfoWidget::ModSrcCfoWidget (PluginUi* ui, juce::ValueTree tree, TlvnUndoManager* um,
                                  std::shared_ptr<ModulationRegistry> mod_reg)
    : H_Layout (ui, SizeHints())
    , SourcePageBase (std::move (tree), um, std::move (mod_reg))
{
    auto* editor = dynamic_cast<TheUi*> (ui);
    auto* model = editor != nullptr ? editor->_model : nullptr;

    // The LFO's mapper chain and strip; an LFO the model has none for shows an empty strip.
    std::shared_ptr<BlockChain> chain;
    std::shared_ptr<BlockStripState> strip;
    // LFO numbers start at 1 and the arrays at 0, so LFO 1 uses entry 0. With four chains and
    // strips, number 4 uses entry 3, while 0 and 5 fail the test and leave both pointers null.
    if (model != nullptr && _index >= 1 && _index <= model->_cfo_chains.size() && _index <= model->_cfo_strips.size())
    {
        chain = model->_cfo_chains[_index - 1];
        strip = model->_cfo_strips[_index - 1];
    }
    else
    {
        TheLog::log_static_error ("LFO page: no mapper chain for LFO " + juce::String (_index));
    }

    // The page's parts take the editor's undo manager: their edits belong to the editor's history.
    auto* editor_um = ui != nullptr ? ui->_undo_manager : nullptr;
    // The page registers itself with false, since it holds the kit as a member and cannot be the
    // kit's to delete; the parts created here with new pass true.
    _kit.add_initial_component ("mod_src_cfo_page", this, false);
    _kit.add_initial_component ("mseg", new MSEGDisplay (ui, _tree, editor_um), true);
    _kit.add_initial_component ("blockchain", new BlockStripWidget (ui, strip_slots, "Click to add a block.", chain), true);
    _kit.add_initial_component ("flip", new SvgActionButton (ui, BinarySvg::create ("flip_svg")), true);
    _kit.add_initial_component ("flop", new SvgActionButton (ui, BinarySvg::create ("flop_svg")), true);

    if (ui != nullptr)
        ui->_layout_reader.add (_kit);

    // Looked up only after the layout has been read, because "src" is not among the parts built
    // above.
    if (auto* src = _kit.get_as<TextLabel> ("src"))
        src->set_text ("LFO " + juce::String (_index));

    if (editor != nullptr)
    {
        if (strip != nullptr)
        {
            _block_strip_uix = std::make_shared<BlockStripUix> (editor, strip, "blockchain", &_kit);
            _block_strip_uix->init_respond_to_pluginstate();
            _block_strip_uix->init_respond_to_ui_state();
            _block_strip_uix->init_respond_to_useractions();
            _block_strip_uix->init_the_ui();
        }

        // Created even when the strip's controller is not, so an LFO without a mapper chain can
        // still be edited.
        _cfo_uix = std::make_shared<ModSrcCfoUix> (editor, &_kit, _index, _tree);
        _cfo_uix->init_respond_to_pluginstate();
        _cfo_uix->init_respond_to_ui_state();
        _cfo_uix->init_respond_to_useractions();
        _cfo_uix->init_the_ui();
    }

    startTimer (timer_ms);
}

ModSrcCfoWidget::~ModSrcCfoWidget()
{
    // Stopped first, so that no tick can reach a controller that is being released.
    stopTimer();
    unlink_from_all();
    // The controllers address the kit's widgets: they go first.
    _cfo_uix.reset();
    _block_strip_uix.reset();
    _mod_reg.reset();
}

void ModSrcCfoWidget::timerCallback()
{
    tick_mapper_strip();
    // Null when the page was built outside the product editor.
    if (_cfo_uix != nullptr)
        _cfo_uix->timer_callback();
}

} // namespace tlvn
