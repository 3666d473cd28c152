#pragma once

#include "params/plugin_param.h"
#include "ui_kit/layoutable.h"
#include "ui_kit/selectable.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

namespace tlvn
{

/** What the editor needs of a labelled slider, which lives above the kit: the parameter it is
    bound to, its label, the element it is (its component and the observer of mouse events on
    it and everything inside it) and the selection-group member it may be. The editor finds a
    parameter's slider, brings it into view and selects it through this, and value displays
    write its label through it. Message thread only. */
class SliderCell
{
public:
    virtual ~SliderCell() = default;

    /** The bound parameter; empty until the slider is bound, replaced by a new binding. */
    std::shared_ptr<PluginParam> _bound_param;

    /** The text its label shows now. */
    virtual juce::String get_label_text() const = 0;

    /** Shows `text` in its label (the label may turn it upper case). */
    virtual void set_label_text (const juce::String& text) = 0;

    /** The element the slider is: `get_component()` is what gets shown, and its `_observer`
        reports mouse drags and releases over the slider and everything inside it. */
    virtual Layoutable& get_cell_element() = 0;

    /** Its member of a selection group, or null for a slider that cannot be selected. */
    virtual Selectable* get_selectable() = 0;

    juce::Component& get_cell_component() { return get_cell_element().get_component(); }

protected:
    SliderCell() = default;
    SliderCell (const SliderCell&) = delete;
    SliderCell& operator= (const SliderCell&) = delete;
};

} // namespace tlvn
