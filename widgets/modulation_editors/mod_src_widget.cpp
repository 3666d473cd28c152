/*
 * Builds the strip item of one modulation source from named components and keeps its label in step
 * with the source's state tree. The constructor fills the kit, hands it to the layout reader and
 * then connects the hover and property signals. Controller and MIDI trees get a listener that
 * rewrites the label, while other kinds keep the name worked out at construction. The label texts
 * come from static functions of their arguments alone, so they can be used without a widget.
 */
#include "widgets/modulation_editors/mod_src_widget.h"

#include "core/cc_names.h"
#include "modulation/mod_src_exp.h"
#include "state/ids.h"
#include "ui_kit/plugin_ui.h"
#include "widgets/buttons/action_buttons.h"
#include "widgets/modulation_editors/atv_slider.h"
#include "widgets/modulation_editors/mod_src_value_widget.h"
#include "widgets/text_label.h"

namespace tlvn
{

ModSrcWidget::ModSrcWidget (PluginUi* plugin_ui, const juce::String& layout_name, juce::ValueTree mod_src_tree)
    : H_Layout (plugin_ui, SizeHints())
    , ModSrcItemWidgetBase ("ModSrcWidget::_is_selected")
    , _kit (layout_name)
    , _mod_src_tree (mod_src_tree)
    , _tree_signals (mod_src_tree)
{
    const auto name = item_name (_mod_src_tree);

    _kit.add_initial_component (layout_name, this, false);
    _kit.add_initial_component ("ATV", new ATVSlider (plugin_ui), true);
    _kit.add_initial_component ("buttons", new V_Layout (plugin_ui, SizeHints()), true);
    _kit.add_initial_component ("svl", new SelectableLayout<V_Layout> (plugin_ui, SizeHints()), true);
    _kit.add_initial_component ("remove_btn", new RemoveActionButton (plugin_ui), true);
    _kit.add_initial_component ("label", new TextLabel (plugin_ui, name), true);
    _kit.add_initial_component ("value", new ModSrcValueWidget (plugin_ui), true);

    // Comes after the last component is added, so that the reader finds each name in the kit.
    if (plugin_ui != nullptr)
        plugin_ui->_layout_reader.add (_kit);

    _observer._hoover_state._on_change.connect (this, &ModSrcWidget::hoover_state_changed_callback);
    // Hidden until the first hover change is reported; from then on the hover callback decides.
    if (auto* buttons = _kit.get_as<juce::Component> ("buttons"))
        buttons->setVisible (false);

    join_mod_src_group (plugin_ui, this);

    const auto type = _mod_src_tree.getType();
    if (type == ID::CC_TYPE_ID)
    {
        _tree_signals._on_property_changed.connect (this, [this] (juce::ValueTree&, const juce::Identifier& property) {
            if (property == ID::MIDI_CC_NUM_TYPE_ID)
                update_cc_name();
        });
        // The signal tells only of later changes, so the first text has to be set directly.
        update_cc_name();
    }
    else if (type == ID::MIDI_TYPE_ID)
    {
        // The label depends on both the kind of input and the controller number, so either one
        // rewrites it.
        _tree_signals._on_property_changed.connect (this, [this] (juce::ValueTree&, const juce::Identifier& property) {
            if (property == ID::MIDI_CC_NUM_TYPE_ID || property == ID::MIDI_SOURCE_TYPE_ID)
                update_midi_src_name();
        });
        update_midi_src_name();
    }
}

ModSrcWidget::~ModSrcWidget()
{
    unlink_from_all();
}

void ModSrcWidget::hoover_state_changed_callback (bool hovered)
{
    if (auto* buttons = _kit.get_as<juce::Component> ("buttons"))
        buttons->setVisible (hovered);
}

juce::String ModSrcWidget::item_name (const juce::ValueTree& mod_src_tree)
{
    auto name = mod_src_tree.getType().toString().replace ("_", " ");
    if (name == "STRIKE")
        name = "VELOCITY";

    static const juce::StringArray numbered { "ADSR", "MOD", "EXP", "CFO", "MATH" };
    if (numbered.contains (name))
    {
        // Renamed only after the lookup, because the list holds CFO and not LFO: a CFO tree with
        // index 2 gives "LFO 2".
        if (name == "CFO")
            name = "LFO";
        name << " " << mod_src_tree[ID::MOD_SRC_INDEX].toString();
    }
    return name;
}

juce::String ModSrcWidget::cc_label (const juce::var& cc_number)
{
    // Numbers count from 1 here: 1 reads entry 0 of the list. A missing property converts to 0 and
    // so ends as INVALID CC.
    const int n = (int) cc_number;
    if (n >= 1 && n <= CCNames::nbr_controllers)
        return CCNames::cc_names_list()[n - 1].toUpperCase();
    return juce::String ("invalid CC").toUpperCase();
}

juce::String ModSrcWidget::midi_label (const juce::ValueTree& mod_src_tree)
{
    const int kind = (int) mod_src_tree[ID::MIDI_SOURCE_TYPE_ID];
    const int cc = (int) mod_src_tree[ID::MIDI_CC_NUM_TYPE_ID];
    auto name = ModSrcMidiBase::mod_src_name (kind, cc);
    // Cut before the comparisons below, which need the bare name: "MODWHEEL (x)" would become
    // MODWHEEL and then MODW.
    if (name.contains (" ("))
        name = name.upToFirstOccurrenceOf (" (", false, false);

    if (name == "VELOCITY")
        name = "VEL";
    else if (name == "PITCHBEND")
        name = "PB";
    else if (name == "PRESSURE")
        name = "PRESS";
    else if (name == "MODWHEEL")
        name = "MODW";

    return "MIDI " + mod_src_tree[ID::MOD_SRC_INDEX].toString() + " - " + name;
}

void ModSrcWidget::update_cc_name()
{
    if (auto* label = get_name_label())
        label->set_text (cc_label (_mod_src_tree[ID::MIDI_CC_NUM_TYPE_ID]));
}

void ModSrcWidget::update_midi_src_name()
{
    if (auto* label = get_name_label())
        label->set_text (midi_label (_mod_src_tree));
}

} // namespace tlvn
