/*
 * Joins a slider and its caption label into one cell that the layout script, the selection and a
 * parameter all act on. Script keys are registered as pointers straight into the members of the
 * cell, slider and label. updated_named_params() then creates the style named by the script, and
 * that style adds keys of its own, which are recorded so that they can be withdrawn before the
 * style is released. resized() divides the height and aligns the caption to the style, and
 * sync_to() binds the slider and names the caption.
 */
#include "widgets/labeled_slider.h"

#include "params/param_description.h"
#include "state/ids.h"
#include "ui_kit/plugin_ui.h"

#include <map>

namespace tlvn
{

LabeledSlider::LabeledSlider (PluginUi* plugin_ui, bool selectable)
    : SelectableLayout<V_Layout> (plugin_ui, SizeHints { 0.0f, 1.0f })
    , Syncable (this)
    , slider (std::make_shared<SliderWidget> (plugin_ui))
    , label (std::make_shared<TextLabel> (plugin_ui, juce::String()))
    , _type_id (ID::INVALID.toString())
    , _instance_id (ID::INVALID.toString())
    , _selectable (selectable)
{
    _indicator_clr._name = "slider_sel_indicator";

    add_child (*slider, true);
    add_child (*label, true);

    // The registry holds bare addresses, many of them inside the slider and label. Putting another
    // object into either shared pointer would leave these keys writing into the old one.
    _named_floats.add ("hide_label", &_hide_label);
    _named_floats.add ("label_h", &_label_h);
    _named_floats.add ("text_h", &label->_text_h);
    _named_strings.add ("text_clr", &_text_clr._name);
    _named_floats.add ("bar_margin_w", &slider->_hints.S);
    _named_floats.add ("bar_margin_h", &slider->_hints.V);
    _named_floats.add ("bar_margin_t", &slider->_hints.T);
    _named_floats.add ("bar_margin_b", &slider->_hints.B);
    _named_strings.add ("name", &label->_text);
    _named_strings.add ("style", &_style_key);
    _named_strings.add ("grab_clr", &slider->_grab_clr._name);
    _named_strings.add ("slider_back_clr", &slider->_back_clr._name);
    _named_strings.add ("bar_clr", &slider->_bar_clr._name);
    _named_strings.add ("selected_clr", &slider->_selected_clr._name);
    _named_strings.add ("selected_txt_clr", &slider->_selected_text_clr._name);
    _named_floats.add ("grab_size", &slider->_grab_size);
    _named_floats.add ("with_frame", &slider->_frame);
    _named_floats.add ("h_just", &label->_h_just);
    _named_floats.add ("v_just", &label->_v_just);
    _named_floats.add ("ignore_sel", &_ignore_sel);

    // Only a selectable cell joins the group, in line with get_selectable(), which returns null
    // for the other kind.
    if (selectable && plugin_ui != nullptr)
        plugin_ui->_selection_groups.attach_to ("slider", this);

    setAccessible (true);
}

LabeledSlider::~LabeledSlider()
{
    unlink_from_all();
    // The style's keys point into the style, which goes with the slider.
    forget_style_keys();
}

// Undoes what the style registered. A key that existed before, say "grab_size", gets its former
// target back, while a key the style introduced is removed. Clearing the lists makes a second call
// do nothing.
void LabeledSlider::forget_style_keys()
{
    for (const auto& k : _style_floats)
        k.previous != nullptr ? _named_floats.add (k.key, k.previous) : _named_floats.remove (k.key);
    for (const auto& k : _style_strings)
        k.previous != nullptr ? _named_strings.add (k.key, k.previous) : _named_strings.remove (k.key);
    _style_floats.clear();
    _style_strings.clear();
}

void LabeledSlider::make_style()
{
    // An empty key keeps whatever style the slider has.
    if (_style_key.isEmpty())
        return;
    // updated_named_params() comes here on each run, so an unchanged name must not rebuild the
    // style: that would discard the values the script has written into it.
    if (slider->_style != nullptr && slider->_style->get_style_name() == _style_key)
        return;

    // The old style's keys point into it: they go with it, so the script can never write
    // into a released style.
    forget_style_keys();
    slider->_style = SliderStyleFactory::the_factory().create (_style_key);
    // The factory has no style for this name. The previous one is already released and its keys
    // withdrawn, so the slider goes on without a style until a later key names one that exists.
    if (slider->_style == nullptr)
    {
        slider->repaint();
        return;
    }

    slider->_style->set_slider_attributes (*slider);

    // The style does not report which keys it adds, so they are found by comparing the registry
    // before and after. The snapshot must follow forget_style_keys(); otherwise it would record
    // pointers into the old style as targets to restore.
    std::map<juce::String, float*> floats_before;
    std::map<juce::String, juce::String*> strings_before;
    _named_floats.for_each ([&] (const juce::String& key, float* member) { floats_before[key] = member; });
    _named_strings.for_each ([&] (const juce::String& key, juce::String* member) { strings_before[key] = member; });

    slider->_style->add_named_parameters (*this);

    _named_floats.for_each ([&] (const juce::String& key, float* member) {
        const auto it = floats_before.find (key);
        // A key counts as the style's if it is new or now points elsewhere. A new key is stored
        // with null, which means removal later; a redirected one is stored with its earlier
        // target.
        if (it == floats_before.end() || it->second != member)
            _style_floats.push_back ({ key, it == floats_before.end() ? nullptr : it->second });
    });
    _named_strings.for_each ([&] (const juce::String& key, juce::String* member) {
        const auto it = strings_before.find (key);
        if (it == strings_before.end() || it->second != member)
            _style_strings.push_back ({ key, it == strings_before.end() ? nullptr : it->second });
    });

    // A style made after the layout still draws into the slider's present size.
    slider->resized();
    slider->repaint();
}

void LabeledSlider::updated_named_params()
{
    // The style must exist before it can be told that its parameters were updated.
    make_style();
    if (slider->_style != nullptr)
        slider->_style->named_paremters_have_been_updated();

    const auto tooltip = get_tooltip();
    slider->set_tooltip (tooltip);
    label->set_tooltip (tooltip);
}

// The comparison covers only the colour's name. Passing false assigns and repaints even under an
// unchanged name.
void LabeledSlider::set_caption_colour (const NamedColour& colour, bool only_when_renamed)
{
    if (only_when_renamed && label->_text_clr._name == colour._name)
        return;
    label->_text_clr = colour;
    label->repaint();
}

void LabeledSlider::resized()
{
    set_caption_colour (_ignore_sel < 0.5f ? _text_clr : slider->_bar_clr, false);

    if (_hide_label == 1.0f)
    {
        label->_hints.W = 0.0f;
        label->_hints.H = 0.0f;
        slider->_hints.W = 0.0f;
        slider->_hints.H = 1.0f;
        label->setVisible (false);
    }
    else
    {
        // The two shares add up to the whole height: with the default 0.3 the caption gets 30
        // percent and the slider 70.
        label->_hints.H = _label_h;
        slider->_hints.H = 1.0f - _label_h;
        label->setVisible (true);
    }

    V_Layout::resized();

    // The caption of a horizontal bar starts where the bar starts; the slider's style knows
    // its direction only once the slider is laid out.
    const bool vertical_style = slider->_style != nullptr && slider->_style->vertical;
    // For the "bar" style the direction decides and overrides the script's "h_just": 0 for a
    // vertical bar, −1 for a horizontal one. Other styles keep the script's value.
    const float just = _style_key == "bar" ? (vertical_style ? 0.0f : -1.0f) : label->_h_just;
    const float indent = vertical_style ? 0.0f : slider->_hints.S;
    // The first pass was needed to learn the direction, so a second pass runs only if that changed
    // the justification or indent. A later resize finds the same values and lays out once.
    if (just != label->_h_just || indent != label->_hints.S)
    {
        label->_h_just = just;
        label->_hints.S = indent;
        V_Layout::resized();
        label->update_text();
    }
}

// Climbs from the cell itself to the top. Parents that are not layout elements fail the cast and
// are passed over without ending the climb.
bool LabeledSlider::is_greyed() const
{
    for (auto* c = static_cast<const juce::Component*> (this); c != nullptr; c = c->getParentComponent())
        if (auto* element = dynamic_cast<const Layoutable*> (c); element != nullptr && element->_grayed_out)
            return true;
    return false;
}

void LabeledSlider::selection_state_has_changed (bool selected)
{
    slider->_selected = selected;
    slider->repaint();

    // "ignore_sel" outranks selection and gives the caption the bar's colour. A greyed cell keeps
    // its normal caption colour even while selected, although the slider has been told of the
    // selection above.
    if (_ignore_sel >= 0.5f)
        set_caption_colour (slider->_bar_clr, true);
    else if (selected && ! is_greyed())
        set_caption_colour (slider->_selected_text_clr, true);
    else
        set_caption_colour (_text_clr, true);

    SelectableLayout<V_Layout>::selection_state_has_changed (selected);
}

void LabeledSlider::sync_to (std::shared_ptr<PluginParam> param, TlvnUndoManager* undo_manager)
{
    // Binding the same parameter again stops here, so captions and tooltips set since then
    // survive.
    if (param == nullptr || param == _bound_param || param->value == nullptr)
        return;

    slider->sync_to (param, undo_manager);
    _bound_param = param;
    _type_id = param->value->_type_id;
    _instance_id = param->value->_object_id;

    const auto& catalogue = ParamDescription::get_all_param_descriptions();
    // Tests for the type first, so that one outside the catalogue gives an empty caption rather
    // than keeping the name of the parameter bound before.
    label->set_text (catalogue.contains (_type_id) ? catalogue[_type_id].short_name : juce::String());

    // The whole cell shows one tooltip: hovering the caption shows the parameter's too.
    if (param->description.tooltip.isNotEmpty())
    {
        set_tooltip (param->description.tooltip);
        label->set_tooltip (param->description.tooltip);
    }
}

void LabeledSlider::mouseDown (const juce::MouseEvent& e)
{
    if (_plugin_ui != nullptr)
        _plugin_ui->slider_clicked (this, e);
}

} // namespace tlvn
