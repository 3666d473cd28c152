#pragma once

#include "core/value_tree_signals.h"
#include "ui_kit/std_layouts.h"
#include "ui_kit/ui_kit.h"
#include "widgets/modulation_editors/mod_src_item_widget_base.h"

#include <juce_data_structures/juce_data_structures.h>

namespace tlvn
{

class ModSrcValueWidget;
class RemoveActionButton;

/** The strip item of one modulation source: its name, its depth dial for the selected parameter,
    its live value bar, a remove button shown while the mouse is over the item, and selection
    marks. The item builds its own kit from the named layout it is given ("mod_item"); the
    modulation page gives the value bar its source, binds the dial and wires the remove button.
    Controller and MIDI sources keep their label in step with their input. Message thread only. */
class ModSrcWidget
    : public H_Layout
    , public ModSrcItemWidgetBase
{
public:
    ModSrcWidget (PluginUi* plugin_ui, const juce::String& layout_name, juce::ValueTree mod_src_tree);
    ~ModSrcWidget() override;

    void hoover_state_changed_callback (bool hovered);
    void update_cc_name();
    void update_midi_src_name();

    /** The name of a source's tree: the kind with blanks for "_", STRIKE as VELOCITY, and for the
        kinds that exist several times (LFO for CFO) a blank and the index. */
    static juce::String item_name (const juce::ValueTree& mod_src_tree);

    /** The label of a controller source: the controller's name in capitals, or INVALID CC. */
    static juce::String cc_label (const juce::var& cc_number);

    /** The label of a MIDI source: "MIDI", its index, and its input's name shortened. */
    static juce::String midi_label (const juce::ValueTree& mod_src_tree);

    UiKit _kit;
    juce::ValueTree _mod_src_tree;
    ValueTreeSignals _tree_signals;

protected:
    UiKit& item_kit() override { return _kit; }
};

} // namespace tlvn
