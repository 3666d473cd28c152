#include "widgets/slider_widget.h"

#include "ui_kit/component_observer.h"

namespace tlvn
{

//==============================================================================
SliderSyncer::SliderSyncer (SliderWidget* slider, std::shared_ptr<FloatValue> value, TlvnUndoManager* undo_manager)
    : _slider (slider)
    , _value_syncer (std::move (value), undo_manager)
    , _undo_manager (undo_manager)
{
    _value_syncer._on_float_value_changed.connect (this, &SliderSyncer::set_value);
}

SliderSyncer::~SliderSyncer()
{
    detach();
}

void SliderSyncer::detach()
{
    // Marks it dead first, so that a delivery already queued for it finds no one.
    unlink_from_all();
    if (_slider != nullptr)
        _slider->removeListener (this);
    _slider = nullptr;
}

void SliderSyncer::sliderDragStarted (juce::Slider*)
{
    _ignored_a_write = false;
    if (_undo_manager != nullptr)
        _undo_manager->start_new_transaction (get_value()->_undo_name);
    get_value()->begin_gesture();
}

void SliderSyncer::sliderValueChanged (juce::Slider* slider)
{
    if (_setting_value || slider == nullptr)
        return;

    // A press that asks for a menu, and a Ctrl-drag, move the knob but write nothing.
    if (ComponentObserver::is_popup_press())
    {
        _ignored_a_write = true;
        return;
    }

    const auto& value = get_value();
    const float value_01 = value->convert_to_01 ((float) slider->getValue());
    if (value_01 != value->get_value_01())
        value->set_value_01_as_part_of_gesture (value_01);
}

void SliderSyncer::sliderDragEnded (juce::Slider*)
{
    // Held so that a slot that drops this syncer (a rebinding) cannot pull the value away.
    const auto value = get_value();
    value->end_gesture();
    if (_undo_manager != nullptr)
        _undo_manager->stop_transaction();

    // After ignored writes the knob stands where the value is not: it goes back to show what is
    // stored.
    if (std::exchange (_ignored_a_write, false))
        set_value (value->get_ranged_value());
}

void SliderSyncer::set_value (float ranged_value)
{
    if (_slider == nullptr)
        return;

    const bool was_setting = _setting_value;
    _setting_value = true;
    const juce::WeakReference<Receiver> alive (this);

    _slider->setValue ((double) ranged_value, juce::sendNotificationSync);

    if (alive.get() != nullptr)
        _setting_value = was_setting;
}

//==============================================================================
namespace slider_widget_detail
{
/** The value's own range when the slider asks for its own ends (always, unless someone changed
    the slider's range); a copy with the asked ends otherwise. Copying is the exception: a
    range's custom conversions are functions, and copying them may allocate. */
juce::NormalisableRange<float> slider_range_with_ends (const FloatValue& value, double start, double end)
{
    auto r = value._get_range();
    r.start = (float) start;
    r.end = (float) end;
    return r;
}

const juce::NormalisableRange<float>& slider_range_of (const FloatValue& value, double start, double end)
{
    const auto& own = value._get_range();
    if ((float) start == own.start && (float) end == own.end)
        return own;
    thread_local juce::NormalisableRange<float> other;
    other = slider_range_with_ends (value, start, end);
    return other;
}
} // namespace slider_widget_detail

SliderWidget::SliderWidget (PluginUi* plugin_ui)
    : Layoutable (plugin_ui, *this, SizeHints { 0.0f, 1.0f })
    , Syncable (nullptr)
{
    addListener (&_watch);
}

SliderWidget::~SliderWidget()
{
    stopTimer();
    // The syncer leaves the slider and the value while the slider is whole.
    if (_syncer != nullptr)
        _syncer->detach();
    _syncer.reset();
    removeListener (&_watch);
    unlink_from_all();
}

void SliderWidget::sync_to (std::shared_ptr<PluginParam> param, TlvnUndoManager* undo_manager)
{
    if (param == nullptr || param->value == nullptr)
        return;

    sync_to (param->value, undo_manager);

    if (param->description.tooltip.isNotEmpty())
        set_tooltip (param->description.tooltip);

    _bound_param = std::move (param);
    take_values();
    startTimer (timer_interval_ms);
}

void SliderWidget::sync_to (std::shared_ptr<FloatValue> value, TlvnUndoManager* undo_manager)
{
    if (value == nullptr)
        return;
    if (_syncer != nullptr && _syncer->get_value() == value)
        return;

    // The old link goes now even if someone still holds it.
    if (_syncer != nullptr)
        _syncer->detach();
    _syncer.reset();
    auto syncer = std::make_shared<SliderSyncer> (this, value, undo_manager);

    const std::weak_ptr<FloatValue> weak (value);
    valueFromTextFunction = [weak] (const juce::String& text) {
        const auto v = weak.lock();
        return v != nullptr && v->_text_to_value ? (double) v->_text_to_value (text) : text.getDoubleValue();
    };
    textFromValueFunction = [weak] (double v) {
        const auto fv = weak.lock();
        return fv != nullptr && fv->_value_to_text ? fv->_value_to_text ((float) v) : juce::String (v);
    };

    setDoubleClickReturnValue (true, (double) value->convert_from_01 (value->get_default_value_01()),
                               juce::ModifierKeys::altModifier);

    // The slider's range calls the value's own, so custom mappings, skew and steps all match.
    const auto& range = value->_get_range();
    juce::NormalisableRange<double> slider_range (
        (double) range.start, (double) range.end,
        [weak] (double start, double end, double proportion) {
            const auto v = weak.lock();
            return v != nullptr ? (double) slider_widget_detail::slider_range_of (*v, start, end).convertFrom0to1 ((float) proportion)
                                : start + (end - start) * proportion;
        },
        [weak] (double start, double end, double ranged) {
            const auto v = weak.lock();
            return v != nullptr ? (double) slider_widget_detail::slider_range_of (*v, start, end).convertTo0to1 ((float) ranged)
                                : (end > start ? (ranged - start) / (end - start) : 0.0);
        },
        [weak] (double start, double end, double ranged) {
            const auto v = weak.lock();
            return v != nullptr ? (double) slider_widget_detail::slider_range_of (*v, start, end).snapToLegalValue ((float) ranged)
                                : juce::jlimit (start, end, ranged);
        });
    slider_range.interval = (double) range.interval;
    slider_range.skew = (double) range.skew;
    slider_range.symmetricSkew = range.symmetricSkew;
    setNormalisableRange (slider_range);

    valueChanged();
    setValue ((double) value->get_ranged_value(), juce::dontSendNotification);
    addListener (syncer.get());
    setVelocityModeParameters (1.0, 1, 0.0, true,
                               (juce::ModifierKeys::Flags) (juce::ModifierKeys::shiftModifier
                                                            | juce::ModifierKeys::ctrlModifier
                                                            | juce::ModifierKeys::altModifier
                                                            | juce::ModifierKeys::commandModifier));
    _syncer = std::move (syncer);
    take_values();
}

void SliderWidget::mouseDown (const juce::MouseEvent& e)
{
    _right_press = e.mods.isRightButtonDown();
    if (_right_press)
    {
        // A right press belongs to whoever holds the slider (its cell opens menus and selects).
        if (auto* parent = getParentComponent())
            parent->mouseDown (e);
        return;
    }
    juce::Slider::mouseDown (e);
}

void SliderWidget::mouseDrag (const juce::MouseEvent& e)
{
    // A drag of the right button started no slider drag and must move nothing.
    if (_right_press)
        return;
    juce::Slider::mouseDrag (e);
}

void SliderWidget::mouseUp (const juce::MouseEvent& e)
{
    if (std::exchange (_right_press, false))
        return;
    juce::Slider::mouseUp (e);
}

void SliderWidget::mouseWheelMove (const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel)
{
    if (! e.mods.isAnyModifierKeyDown())
    {
        juce::Slider::mouseWheelMove (e, wheel);
        return;
    }

    auto fine = wheel;
    fine.deltaX *= 0.1f;
    fine.deltaY *= 0.1f;
    juce::Slider::mouseWheelMove (e, fine);
}

void SliderWidget::take_values()
{
    if (_bound_param == nullptr)
        return;

    const auto& fv = *_bound_param->value;
    const float value = fv.get_value_01();
    const float modulated = juce::jlimit (0.0f, 1.0f, fv.convert_to_01 (_bound_param->get_globally_modulated_value()));
    const float ranged = fv.get_ranged_value();
    // The newest published set of modulations (the writer's lock only for the pointer's copy);
    // styles that mark a modulated parameter draw from this.
    const auto computer = _bound_param->modulated_value._offset_computer.get_on_any_thread();
    const bool has_modulations = computer != nullptr && computer->size() > 0;

    if (value == shown_value() && modulated == shown_modulated_value() && ranged == shown_ranged_value()
        && has_modulations == shown_has_modulations())
        return;

    _shown_value.store (value, std::memory_order_relaxed);
    _shown_modulated.store (modulated, std::memory_order_relaxed);
    _shown_ranged.store (ranged, std::memory_order_relaxed);
    _shown_has_modulations.store (has_modulations, std::memory_order_relaxed);
    repaint();
}

void SliderWidget::timerCallback()
{
    if (_bound_param == nullptr)
        return;
    take_values();
}

void SliderWidget::paint (juce::Graphics& g)
{
    if (_style == nullptr)
    {
        g.fillAll (juce::Colours::red);
    }
    else if (_bound_param != nullptr)
    {
        _last_painted_value = shown_value();
        _last_painted_modulated_value = shown_modulated_value();
        _style->paint_slider (g, _last_painted_value, _last_painted_modulated_value, *this);
    }
    else
    {
        // The slider's own position, as the framework's sliders paint it: no other thread
        // writes it.
        _style->paint_slider (g, (float) valueToProportionOfLength (getValue()), *this);
    }

    paint_frame (g);
}

void SliderWidget::resized()
{
    juce::Slider::resized();
    if (_style != nullptr)
        _style->resized (*this, juce::Rectangle<float> (0.0f, 0.0f, (float) getWidth(), (float) getHeight()));
}

} // namespace tlvn
