#pragma once

#include "core/value_tree_signals.h"
#include "the_editor/modulation_page/mod_src_page_parts.h"
#include "the_editor/the_uix_base.h"
#include "ui_kit/std_layouts.h"
#include "ui_kit/ui_kit.h"

#include <juce_data_structures/juce_data_structures.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>

namespace tlvn
{

class BlockStripUix;
class ModulationRegistry;
class PluginUi;
class Receiver;
class TheModel;
class TlvnUndoManager;
template <typename T>
class SetupVal;

/** Opens the menu of MIDI inputs at `target`, after dismissing every open menu, with an item
    height of the editor's height / 30 and the editor as deletion check, without a result
    callback. A choice calls `on_choice (mode, controller)` only while `page` lives; the
    controller is -1 for the inputs that name none. */
void show_input_menu (PluginUi& ui, juce::Component* target, Receiver& page, std::function<void (int, int)> on_choice,
                      const MenuCatcher& catcher);

/** The edit page of expression source n (1 to 3): the layout section "mod_src_exp_page" with the
    source's input "midi_src", its remapping curve "curve_edit" and its mapper strip
    "blockchain". Input and curve belong to the synth setup ("EnMode", "EnCC", "EnCurve"), not to
    the patch: a press on "midi_src" or "src_burger" opens the menu of inputs, whose choice is
    written to the setup without an undo step; curve edits are undo steps on the setup's tree.
    Both hold the model's state lock, under which the host's thread copies the setup.

    The page follows every change of the setup's tree with one posted refresh of "midi_src", so
    a loaded setup file or the setup page's choice shows. A source the model keeps no chain for
    shows an empty strip and an empty input, writes nothing and says so once in the log. A 50 ms
    timer ticks the strip's controller. Message thread only. */
class ModSrcExpWidget
    : public H_Layout
    , public SourcePageBase
    , public juce::Timer
{
public:
    ModSrcExpWidget (PluginUi* ui, juce::ValueTree tree, TlvnUndoManager* um,
                     std::shared_ptr<ModulationRegistry> mod_reg);
    ~ModSrcExpWidget() override;

    /** Writes the name of the configured input into "midi_src". */
    void update_source_in_ui();

    /** Opens the menu of inputs at "midi_src". */
    void show_popup();

    /** The menu's choice: the mode, and the controller unless it is -1. */
    void choose_input (int mode, int cc);

    void timerCallback() override;

    UiKit _kit { "mod_src_exp_page" };
    ValueTreeSignals _setup_signals;

    MenuCatcher _tested_menus;

private:
    /** The setup values of the page's source; null for a source other than 1 to 3. */
    SetupVal<int>* mode_value() const;
    SetupVal<int>* cc_value() const;

    TheModel* _model = nullptr;
};

} // namespace tlvn
