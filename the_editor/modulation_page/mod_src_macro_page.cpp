/*
 * Keeps the macro source's tree, undo manager and registry without adding a widget or connecting a
 * handler.
 */
#include "the_editor/modulation_page/mod_src_macro_page.h"

#include "modulation/modulation_registry.h"
#include "state/vt_helpers.h"
#include "the_editor/sound_pages/block_strip_uix.h"

namespace tlvn
{

// The signals attach to the member _tree, because the parameter has been moved from by then.
ModSrcMacroWidget::ModSrcMacroWidget (PluginUi* ui, juce::ValueTree tree, TlvnUndoManager* um,
                                      std::shared_ptr<ModulationRegistry> mod_reg)
    : H_Layout (ui, SizeHints())
    , SourcePageBase (std::move (tree), um, std::move (mod_reg))
    , _tree_signals (_tree)
{
}

ModSrcMacroWidget::~ModSrcMacroWidget()
{
    unlink_from_all();
}

} // namespace tlvn
