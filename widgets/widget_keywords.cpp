/*
 * Maps layout-script keywords to factories, one lambda per keyword, and adds them to the reader
 * passed in. Each factory takes a PluginUi and returns a new widget as a plain juce::Component
 * pointer, keeping no copy itself. The lambdas capture nothing, so they stay usable after the
 * function returns.
 */
#include "widgets/widget_keywords.h"

#include "ui_kit/layout_reader.h"
#include "widgets/buttons/action_buttons.h"
#include "widgets/buttons/text_toggle_button.h"
#include "widgets/choice_widget.h"
#include "widgets/labeled_slider.h"
#include "widgets/meters/simple_led.h"
#include "widgets/modulation_editors/atv_slider.h"
#include "widgets/modulation_editors/mod_src_value_widget.h"
#include "widgets/text_label.h"

namespace tlvn
{
void register_widget_keywords (LayoutReader& reader)
{
    // Each widget family adds its keywords here, next to the header that declares it.
    reader.add_widget_keyword ("Label", [] (PluginUi* ui) -> juce::Component* { return new TextLabel (ui, {}); });
    reader.add_widget_keyword ("TextEditor", [] (PluginUi* ui) -> juce::Component* {
        // Held as a TextLabel because make_editable is not a juce::Component method; the return
        // converts it.
        auto* label = new TextLabel (ui, {});
        label->make_editable();
        return label;
    });
    reader.add_widget_keyword ("Slider", [] (PluginUi* ui) -> juce::Component* { return new LabeledSlider (ui, true); });
    // Builds the same class as "Slider" with the flag false, so a change to LabeledSlider reaches
    // both keywords.
    reader.add_widget_keyword ("NonSelectableSlider",
                               [] (PluginUi* ui) -> juce::Component* { return new LabeledSlider (ui, false); });
    reader.add_widget_keyword ("Choice", [] (PluginUi* ui) -> juce::Component* { return new ChoiceWidget (ui); });
    reader.add_widget_keyword ("TextActionBtn", [] (PluginUi* ui) -> juce::Component* { return new TextActionButton (ui); });
    // "TextButton" in a script gives the toggle class; the action class answers to
    // "TextActionBtn".
    reader.add_widget_keyword ("TextButton", [] (PluginUi* ui) -> juce::Component* { return new TextToggleButton (ui); });
    reader.add_widget_keyword ("LED", [] (PluginUi* ui) -> juce::Component* { return new SimpleLed (ui); });
    reader.add_widget_keyword ("ATVSlider", [] (PluginUi* ui) -> juce::Component* { return new ATVSlider (ui); });
    reader.add_widget_keyword ("ModSrcValue", [] (PluginUi* ui) -> juce::Component* { return new ModSrcValueWidget (ui); });
}

} // namespace tlvn
