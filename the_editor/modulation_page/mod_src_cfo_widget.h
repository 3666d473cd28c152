#pragma once

#include "the_editor/modulation_page/mod_src_page_parts.h"
#include "ui_kit/std_layouts.h"
#include "ui_kit/ui_kit.h"

#include <juce_data_structures/juce_data_structures.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

namespace tlvn
{

class BlockStripUix;
class ModSrcCfoUix;
class ModulationRegistry;
class PluginUi;
class TlvnUndoManager;

/** The edit page of one LFO: the layout section "mod_src_cfo_page" around the four parts code
    builds (the shape editor "mseg", the LFO's mapper strip "blockchain" with three places, and
    the flip buttons "flip" and "flop"), headed "LFO n".

    Two controllers do the work: one for the mapper strip and `ModSrcCfoUix` for everything else;
    a 50 ms message-thread timer ticks both, which read what the audio side published and leave
    the painting to the widgets. The caller binds the page's widgets to the LFO's parameters
    (its kit is `_kit`) and places the page. The controllers go before the widgets they address.
    Message thread only. */
class ModSrcCfoWidget
    : public H_Layout
    , public SourcePageBase
    , public juce::Timer
{
public:
    /** The page for the LFO whose state tree (type "CFO") is given; `ui` must be the product
        editor for the controllers to exist. */
    ModSrcCfoWidget (PluginUi* ui, juce::ValueTree tree, TlvnUndoManager* um,
                     std::shared_ptr<ModulationRegistry> mod_reg);
    ~ModSrcCfoWidget() override;

    /** The strip's controller, then the LFO's. */
    void timerCallback() override;

    UiKit _kit { "mod_src_cfo_page" };
    std::shared_ptr<ModSrcCfoUix> _cfo_uix;
};

} // namespace tlvn
