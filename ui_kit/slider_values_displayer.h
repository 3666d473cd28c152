#pragma once

#include "core/signal.h"
#include "ui_kit/slider_cell.h"
#include "ui_kit/text_settable.h"

#include <juce_core/juce_core.h>

#include <functional>

namespace tlvn
{

/** Makes a slider's label show its parameter's value: only while the slider is dragged, back to
    the normal text when the mouse is released, or always, following every change of the value
    (also from the host or undo). The connections belong to `receiver` and end when it or the
    slider goes. "Bound" means the slider holds a parameter at the moment a handler runs; the
    permanent display follows the parameter bound when it is set up.

    Null sliders are accepted and do nothing. Message thread only: value changes reach the
    labels there, and the audio thread does no work for them. A label is written only when its
    text changes. */
class SliderValuesDisplayer
{
public:
    SliderValuesDisplayer() = delete;

    using ValueTextFn = std::function<juce::String (float ranged_value)>;
    using NormalTextFn = std::function<juce::String()>;

    /** The catalogue's text of a value (with its unit, and the product's own texts where it has
        them) while the slider is bound; the value with one decimal while it is not. */
    static ValueTextFn create_normal_conversion_function (SliderCell* slider);

    /** The value in the standard text while dragging; after release the short name, or
        "unsynced" for an unbound slider. */
    static void enable (Receiver* receiver, SliderCell* slider);

    /** The value while dragging, in `label`; after release the normal text. */
    static void enable (Receiver* receiver, SliderCell* slider, TextSettable* label, NormalTextFn normal_text,
                        ValueTextFn value_text);

    /** The value while dragging, in the slider's label; after release the short name, or the
        empty text for an unbound slider. */
    static void enable (Receiver* receiver, SliderCell* slider, ValueTextFn value_text);

    /** The label always shows the value: now, on every drag and after every value change. */
    static void show_always (Receiver* receiver, SliderCell* slider, ValueTextFn value_text);

    /** The same with `signed_value_text`. */
    static void show_always (Receiver* receiver, SliderCell* slider, juce::String prefix, juce::String suffix);

    /** Writes the current value's text into the slider's label once, when it is bound. */
    static void set_always_text (SliderCell* slider, const ValueTextFn& value_text);

    /** prefix, the value and suffix: the description's decimals (0 rounds to the nearest
        integer, halves away from zero), a "+" before positive values only for ranges that go
        below 0, and no number at all for a value that reads "0". Unbound: the prefix alone. */
    static juce::String signed_value_text (SliderCell* slider, const juce::String& prefix, const juce::String& suffix);
};

} // namespace tlvn
