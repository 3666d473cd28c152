/*
 * Ties a layout widget to one state tree and drops its signal links on destruction.
 */
#include "the_editor/mod_src_macro_page.h"

#include "modulation/modulation_registry.h"
#include "state/vt_helpers.h"
#include "the_editor/block_strip_uix.h"

namespace tlvn
{

// The later initialisers read the member `_tree`, since the parameter is already moved from;
// `_tree` must stay declared before them.
ModSrcMacroWidget::ModSrcMacroWidget (PluginUi* ui, juce::ValueTree tree, TlvnUndoManager* um,
                                      std::shared_ptr<ModulationRegistry> mod_reg)
    : H_Layout (ui, SizeHints())
    , _tree (std::move (tree))
    , _um (um)
    , _tree_signals (_tree)
    , _object_id (VTHelpers::get_object_id_as_string (_tree))
    , _mod_reg (std::move (mod_reg))
{
}

ModSrcMacroWidget::~ModSrcMacroWidget()
{
    unlink_from_all();
}

} // namespace tlvn
