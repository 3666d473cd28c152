#pragma once

#include "ui_kit/std_layouts.h"
#include "ui_kit/ui_kit.h"

#include <juce_data_structures/juce_data_structures.h>

namespace tlvn
{

class PluginUi;
class TlvnUndoManager;

/** The edit page of a keytrack source: the layout section "keytrack_page" with the source's
    breakpoint curve "curve_edit" (its "LINEAR_CURVE" property) under the heading "KEYTRACK n".
    The page keeps no copy of the curve: the editor reads and writes the tree, so two pages of
    one source edit the same curve. The heading keeps the number read at construction.
    Message thread only. */
class ModSrcKeytrackWidget : public H_Layout
{
public:
    ModSrcKeytrackWidget (PluginUi* ui, juce::ValueTree tree, TlvnUndoManager* um);
    ~ModSrcKeytrackWidget() override;

    UiKit _kit { "keytrack_page" };
    juce::ValueTree _tree;
    TlvnUndoManager* _um;
};

} // namespace tlvn
