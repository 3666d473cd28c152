/*
 * A rotary dial from -1 to +1, drawn as a dot, a ring and a pie that opens from the top. The
 * observable value and the slider's own value mirror each other, and each side compares before
 * writing, which ends the exchange. A separate check, run at once and then by the timer, records
 * whether the destination's slider can be found; painting reads just the resulting flag.
 */
#include "widgets/modulation_editors/atv_slider.h"

#include "ui_kit/plugin_ui.h"
#include "widgets/modulation_editors/atv_syncer.h"

#include <cmath>

namespace tlvn
{

ATVSlider::ATVSlider (PluginUi* plugin_ui)
    : SliderWidget (plugin_ui)
{
    _is_enabled.set (isEnabled());
    _is_enabled._on_change.connect (this, [this] (bool enabled) { setEnabled (enabled); });
    _value._on_change.connect (this, [this] (float value) {
        // Compared as floats, because the slider holds a double and the observable a float.
        if ((float) getValue() != value)
            setValue ((double) value, juce::sendNotificationAsync);
    });

    setSliderStyle (juce::Slider::RotaryHorizontalVerticalDrag);
    setTextBoxStyle (juce::Slider::NoTextBox, false, 0, 0);
    setRange (-1.0, 1.0, 0.0);

    _named_floats.add ("dot", &_dot);
    _named_floats.add ("ring", &_ring);
    _named_strings.add ("symb_clr", &_disabled_clr._name);
}

ATVSlider::~ATVSlider()
{
    // The binding goes first: its slots point at this dial.
    if (_atv_syncer != nullptr)
        _atv_syncer->unlink_from_all();
    _atv_syncer.reset();
    unlink_from_all();
}

void ATVSlider::release_binding()
{
    if (_syncer == nullptr)
        return;
    // Detached before the pointer is dropped, so the binding lets go of the dial whoever else may
    // still hold it.
    _syncer->detach();
    _syncer.reset();
    // Back to the dial's own range and behaviour: a depth value's range is the same -1..+1, but
    // its conversions ask the value, which may be gone now.
    setNormalisableRange (juce::NormalisableRange<double> (-1.0, 1.0));
    setDoubleClickReturnValue (false, 0.0);
}

void ATVSlider::mouseDoubleClick (const juce::MouseEvent&)
{
    // Slots run by setting the value may delete this dial, so the signal is emitted only if it
    // still exists. A dial already at zero emits it too.
    const juce::WeakReference<Receiver> alive (this);
    if (_value.get() != 0.0f)
        _value.set (0.0f);
    if (alive.get() != nullptr)
        on_double_click.emit();
}

void ATVSlider::startedDragging()
{
    on_drag_start.emit();
}

void ATVSlider::stoppedDragging()
{
    on_drag_stop.emit();
}

void ATVSlider::valueChanged()
{
    const auto value = (float) getValue();
    if (value != _value.get())
        _value.set (value);
}

juce::Rectangle<float> ATVSlider::dial_bounds (int width, int height, float size_factor)
{
    const int s = juce::jmin (width, height);
    // Whole-pixel centring of the square, then the scaled circle within it: 60 × 41 with a factor
    // of 0.8 gives s = 41, x0 = 9 and a circle of 32.8 at (13.1, 4.1).
    const int x0 = (width - s) / 2;
    const int y0 = (height - s) / 2;
    const float d = size_factor * (float) s;
    return { (float) x0 + ((float) s - d) / 2.0f, (float) y0 + ((float) s - d) / 2.0f, d, d };
}

void ATVSlider::check_destination (const juce::String& param_id)
{
    _check_dest_exists = true;
    _dest_param_id = param_id;
    // Checked at once, so the first paint need not wait for a tick.
    update_destination_missing();
    // A walk over every kit is too much for every paint, but cheap enough five times a second.
    if (! isTimerRunning())
        startTimer (destination_check_ms);
}

void ATVSlider::stop_checking_destination()
{
    _check_dest_exists = false;
    update_destination_missing();
    // The base class shares this timer, so it keeps running while a parameter is bound.
    if (_bound_param == nullptr)
        stopTimer();
}

void ATVSlider::update_destination_missing()
{
    // Without an editor no slider of it can show.
    const bool missing = _check_dest_exists
                         && (_plugin_ui == nullptr || _plugin_ui->find_slider (_dest_param_id) == nullptr);
    // The exchange returns the previous flag, so a repaint is requested only when the answer
    // flips.
    if (_dest_missing.exchange (missing, std::memory_order_relaxed) != missing)
        repaint();
}

void ATVSlider::timerCallback()
{
    SliderWidget::timerCallback();
    if (_check_dest_exists)
        update_destination_missing();
}

void ATVSlider::paint (juce::Graphics& g)
{
    const auto dial = dial_bounds (getWidth(), getHeight(), _size_factor);
    const float d = dial.getWidth();
    const bool enabled = _is_enabled.get();

    auto colour = enabled ? _zero_clr.get_clr() : _disabled_clr.get_clr();
    const bool missing = destination_missing();
    // A missing destination outranks both the enabled and the hover colour.
    if (missing)
        colour = _disabled_clr.get_clr();
    else if (enabled && _observer._hoover_state.get())
        colour = _hover_clr.get_clr();

    g.setColour (colour);
    const float dot = _dot * d;
    g.fillEllipse (dial.getX() + (d - dot) / 2.0f, dial.getY() + (d - dot) / 2.0f, dot, dot);

    // The stroke is centred on its outline, so the outline shrinks by one thickness: with d = 40
    // and a ring of 0.1 it is 36 wide and 4 thick, and its outer edge meets the dial's 40.
    const float ring = (1.0f - _ring) * d;
    g.drawEllipse (dial.getX() + (d - ring) / 2.0f, dial.getY() + (d - ring) / 2.0f, ring, ring, _ring * d);

    const float value = (float) getValue();
    if (! enabled || value == 0.0f || std::isnan (value))
        return;

    constexpr float pi = 3.1415927f;
    juce::Path pie;
    // Angles run clockwise from the top: 0.5 fills the quarter to the right, -0.5 the one to the
    // left, and ±1 a full half. The negative branch swaps the ends so that the start angle stays
    // the smaller one.
    if (value > 0.0f)
        pie.addPieSegment (dial.getX(), dial.getY(), d, d, 0.0f, pi * value, 0.0f);
    else
        pie.addPieSegment (dial.getX(), dial.getY(), d, d, pi * value, 0.0f, 0.0f);
    g.setColour (missing ? _disabled_clr.get_clr() : _pie_clr.get_clr());
    g.fillPath (pie);
}

} // namespace tlvn
