#pragma once

#include "core/value_tree_signals.h"
#include "the_editor/modulation_page/mod_src_exp_page.h"
#include "the_editor/modulation_page/mod_src_page_parts.h"
#include "ui_kit/std_layouts.h"
#include "ui_kit/ui_kit.h"

#include <juce_data_structures/juce_data_structures.h>

#include <memory>

namespace tlvn
{

class BlockStripUix;
class LockWithCounter;
class ModulationRegistry;
class PluginUi;
class TlvnUndoManager;

/** The edit page of a MIDI source ("MIDI"), whose input is part of the patch: the expression
    page's layout section, drawn in the modulation colour, on the source's own tree. A choice
    from the menu of inputs writes "MIDI_SRC" (and "CC_NUM" when it names a controller) as one
    undo step; the curve editor edits the tree's "LINEAR_CURVE". "midi_src" follows every change
    of the tree at once. The product keeps no chains for MIDI sources, so the strip stays empty
    and the log says so once. A 50 ms timer would tick the strip's controller. Message thread
    only. */
class ModSrcMidi2Widget
    : public H_Layout
    , public SourcePageBase
    , public juce::Timer
{
public:
    ModSrcMidi2Widget (PluginUi* ui, juce::ValueTree tree, TlvnUndoManager* um,
                       std::shared_ptr<ModulationRegistry> mod_reg);
    ~ModSrcMidi2Widget() override;

    /** Writes the name of the source's input into "midi_src"; a tree without one shows
        PRESSURE. */
    void update_source_in_ui();

    /** Opens the menu of inputs at "midi_src". */
    void show_popup();

    /** The menu's choice as the undo step "Change midi-source for Midi n". */
    void choose_input (int mode, int cc);

    void timerCallback() override;

    UiKit _kit { "mod_src_exp_page" };
    ValueTreeSignals _tree_signals;

    MenuCatcher _tested_menus;

private:
    std::shared_ptr<LockWithCounter> _state_lock;
};

} // namespace tlvn
