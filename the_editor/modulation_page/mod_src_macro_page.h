#pragma once

#include "core/value_tree_signals.h"
#include "the_editor/modulation_page/mod_src_page_parts.h"
#include "ui_kit/std_layouts.h"
#include "ui_kit/ui_kit.h"

#include <juce_data_structures/juce_data_structures.h>

#include <memory>

namespace tlvn
{

class BlockStripUix;
class ModulationRegistry;
class PluginUi;
class TlvnUndoManager;

/** The page of a macro source ("MAC"): an empty component. The product registers no macro
    source kind, so the page only shows for a tree of that type; it keeps what it was given and
    reacts to nothing. The layout section "mod_src_macro_page" is not built. */
class ModSrcMacroWidget
    : public H_Layout
    , public SourcePageBase
{
public:
    ModSrcMacroWidget (PluginUi* ui, juce::ValueTree tree, TlvnUndoManager* um,
                       std::shared_ptr<ModulationRegistry> mod_reg);
    ~ModSrcMacroWidget() override;

    UiKit _kit { "mod_src_macro_page" };
    ValueTreeSignals _tree_signals;
};

} // namespace tlvn
