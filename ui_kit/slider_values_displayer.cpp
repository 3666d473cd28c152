/*
 * Turns a slider's bound parameter into text and writes it to a label as mouse and value signals
 * arrive. The temporary displays all pass a writer, a normal text and a value text to one shared
 * helper, which hooks them to drag and release on the slider's observer. The permanent display
 * goes through a single write routine at set-up, on each drag and after each value change.
 * Handlers look up the bound parameter when they run, so a drag after a new binding shows the new
 * parameter.
 */
#include "ui_kit/slider_values_displayer.h"

#include "params/value_text.h"
#include "the_plugin/model.h"
#include "ui_kit/plugin_ui.h"

namespace tlvn
{
namespace slider_values_displayer_detail
{
namespace
{

/** The model of the processor whose editor holds the slider: it knows the product's own value
    texts. Null outside an editor. */
Value2StringAccessor* accessor_of (SliderCell& slider)
{
    auto* plugin_ui = slider.get_cell_element()._plugin_ui;
    return plugin_ui != nullptr ? plugin_ui->_processor.get_model().get() : nullptr;
}

/** Writes a label only when its text changes, so an unchanged value repaints nothing. */
void write_label (SliderCell& slider, const juce::String& text)
{
    if (slider.get_label_text() != text)
        slider.set_label_text (text);
}

using Writer = std::function<void (const juce::String&)>;

/** The value while dragging, the normal text on release, both through `write`. */
void enable_with (Receiver* receiver, SliderCell* slider, Writer write, SliderValuesDisplayer::NormalTextFn normal_text,
                  SliderValuesDisplayer::ValueTextFn value_text)
{
    if (receiver == nullptr || slider == nullptr)
        return;

    // The slider's own signals: they go with the slider, so it is alive whenever they fire.
    auto& observer = slider->get_cell_element()._observer;
    observer._on_mouse_drag.connect (receiver, [slider, write, value_text] {
        // The local copy of the pointer keeps the parameter alive while its text is made and
        // written. An unbound slider writes nothing on a drag, yet the release below still puts
        // the normal text back.
        if (const auto param = slider->_bound_param)
            write (value_text (param->value->get_ranged_value()));
    });
    observer._on_mouse_up.connect (receiver, [write, normal_text] { write (normal_text()); });
}

} // namespace
} // namespace slider_values_displayer_detail

SliderValuesDisplayer::ValueTextFn SliderValuesDisplayer::create_normal_conversion_function (SliderCell* slider)
{
    return [slider] (float value) -> juce::String {
        const auto param = slider != nullptr ? slider->_bound_param : nullptr;
        // Without a parameter there is no description to give decimals or a unit, so 2.34 simply
        // reads "2.3".
        if (param == nullptr)
            return juce::String (double (value), 1);

        const auto& d = param->description;
        // A parameter was found, so the slider cannot be null here and may be dereferenced.
        return ParamDescription::value_as_string (d.type_id, slider_values_displayer_detail::accessor_of (*slider), value,
                                                  d.decimals, d.unit, d.max - d.min);
    };
}

void SliderValuesDisplayer::enable (Receiver* receiver, SliderCell* slider)
{
    if (slider == nullptr)
        return;

    auto write = [slider] (const juce::String& text) { slider_values_displayer_detail::write_label (*slider, text); };
    auto normal = [slider] {
        const auto param = slider->_bound_param;
        return param != nullptr ? param->description.short_name : juce::String ("unsynced");
    };
    slider_values_displayer_detail::enable_with (receiver, slider, write, normal, create_normal_conversion_function (slider));
}

void SliderValuesDisplayer::enable (Receiver* receiver, SliderCell* slider, TextSettable* label, NormalTextFn normal_text,
                                    ValueTextFn value_text)
{
    // The helper sees only the writer, never the label, so a null label has to be stopped here; it
    // checks the slider and receiver itself.
    if (label == nullptr)
        return;

    // The slider's signals vouch for the slider but not for this separate label, which is held by
    // plain pointer and must stay alive as long as the connections do.
    auto write = [label] (const juce::String& text) { label->set_text (text); };
    slider_values_displayer_detail::enable_with (receiver, slider, write, std::move (normal_text), std::move (value_text));
}

void SliderValuesDisplayer::enable (Receiver* receiver, SliderCell* slider, ValueTextFn value_text)
{
    if (slider == nullptr)
        return;

    auto write = [slider] (const juce::String& text) { slider_values_displayer_detail::write_label (*slider, text); };
    auto normal = [slider] {
        const auto param = slider->_bound_param;
        return param != nullptr ? param->description.short_name : juce::String();
    };
    slider_values_displayer_detail::enable_with (receiver, slider, write, normal, std::move (value_text));
}

void SliderValuesDisplayer::set_always_text (SliderCell* slider, const ValueTextFn& value_text)
{
    if (slider == nullptr)
        return;

    if (const auto param = slider->_bound_param)
        slider_values_displayer_detail::write_label (*slider, value_text (param->value->get_ranged_value()));
}

void SliderValuesDisplayer::show_always (Receiver* receiver, SliderCell* slider, ValueTextFn value_text)
{
    if (receiver == nullptr || slider == nullptr)
        return;

    // Connected even while the slider is unbound, so drags show the value once a parameter
    // arrives; the value signal below is only followed for a parameter bound by now.
    slider->get_cell_element()._observer._on_mouse_drag.connect (receiver,
                                                                  [slider, value_text] { set_always_text (slider, value_text); });

    if (const auto param = slider->_bound_param)
    {
        // The value's signal outlives the slider: a change after the slider went finds no one.
        const juce::Component::SafePointer<juce::Component> alive (&slider->get_cell_component());
        // The delivered number is ignored: the handler reads the ranged value afresh from the
        // parameter bound at that moment.
        param->value->_on_value01_changed.connect_async (receiver, [slider, alive, value_text] (float) {
            if (alive != nullptr)
                set_always_text (slider, value_text);
        });
    }

    set_always_text (slider, value_text);
}

void SliderValuesDisplayer::show_always (Receiver* receiver, SliderCell* slider, juce::String prefix, juce::String suffix)
{
    show_always (receiver, slider, [slider, prefix, suffix] (float) { return signed_value_text (slider, prefix, suffix); });
}

juce::String SliderValuesDisplayer::signed_value_text (SliderCell* slider, const juce::String& prefix, const juce::String& suffix)
{
    const auto param = slider != nullptr ? slider->_bound_param : nullptr;
    if (param == nullptr)
        return prefix;

    const float v = param->value->get_ranged_value();
    const int decimals = param->description.decimals;

    juce::String number;
    if (decimals > 0)
        number = ValueText::fixed (v, decimals);
    else if (decimals < 0)
        number = juce::String (double (v)); // the catalogue's "not set": the plain form
    else
        number = ValueText::rounded (v);

    // The sign is chosen before a "0" is blanked. With 0 decimals and a range of -12 to 12, 3.4
    // gives "+3", while 0.3 reads "0" and leaves just prefix and suffix; in the other order 0.3
    // would keep a lone "+". Negative values bring their minus within the number.
    juce::String sign = (v > 0.0f && number != "0") ? "+" : "";
    if (number == "0")
        number = {};
    if (param->description.min >= 0.0f)
        sign = {};

    return prefix + sign + number + suffix;
}

} // namespace tlvn
