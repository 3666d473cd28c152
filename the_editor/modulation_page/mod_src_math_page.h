#pragma once

#include "core/value_tree_signals.h"
#include "the_editor/modulation_page/mod_src_page_parts.h"
#include "ui_kit/std_layouts.h"
#include "ui_kit/ui_kit.h"

#include <juce_data_structures/juce_data_structures.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

namespace tlvn
{

class BlockStripUix;
class ModulationRegistry;
class PluginUi;
class TlvnUndoManager;

/** The page of a math source ("MATH"): the layout section "mod_src_math_page" headed "MATH n",
    with the input dial "input" bound to the parameter "math<n>", the source's remapping curve
    "curve_edit" (its "LINEAR_CURVE" property) and its mapper strip "blockchain". The product
    keeps neither math parameters nor math chains, so for a math tree a foreign state brings the
    dial stays unbound and the strip empty, each said once in the log. The dial and the curve
    follow their parameter and property themselves; a 50 ms timer ticks the strip's controller.
    Message thread only. */
class ModSrcMathWidget
    : public H_Layout
    , public SourcePageBase
    , public juce::Timer
{
public:
    ModSrcMathWidget (PluginUi* ui, juce::ValueTree tree, TlvnUndoManager* um,
                      std::shared_ptr<ModulationRegistry> mod_reg);
    ~ModSrcMathWidget() override;

    void timerCallback() override;

    UiKit _kit { "mod_src_math_page" };
    ValueTreeSignals _tree_signals;
};

} // namespace tlvn
