/*
 * Shows voice positions as clock hands and lets the mouse edit the position parameter. The timer
 * asks the position source for a snapshot, which paint() then draws. A press opens an undo
 * transaction and then a gesture, moves set values inside it, and end_drag(), reached from the
 * release or the destructor, closes them in reverse order. _drag_start is both the starting value
 * and the flag that a drag is under way.
 */
#include "widgets/meters/rozo_pos_display.h"

#include "params/plugin_param.h"
#include "params/synth_view.h"
#include "the_plugin/model.h"
#include "ui_kit/plugin_ui.h"
#include "widgets/meters/rozo_colours.h"

#include <cmath>

namespace tlvn
{

namespace rozo_pos_display_detail
{
constexpr const char* position_id = "osc1_pos";
constexpr const char* change_name = "Change ROZO-position.";
constexpr const char* reset_name = "Reset ROZO-position.";

std::shared_ptr<PluginParam> position_param_of (PluginUi* plugin_ui)
{
    if (plugin_ui == nullptr)
        return nullptr;
    const auto model = plugin_ui->_processor.get_model();
    return model != nullptr && model->_param_registry != nullptr ? model->_param_registry->get_param (position_id)
                                                                  : nullptr;
}
} // namespace rozo_pos_display_detail

RozoPosDisplay::RozoPosDisplay (PluginUi* plugin_ui, PositionSource position_source)
    : Layoutable (plugin_ui, *this, SizeHints())
    , _position_source (std::move (position_source))
    , _pos_param (rozo_pos_display_detail::position_param_of (plugin_ui))
    , _undo_manager (plugin_ui != nullptr ? plugin_ui->_undo_manager : nullptr)
{
    setOpaque (false);
    startTimer (timer_ms);
}

RozoPosDisplay::~RozoPosDisplay()
{
    stopTimer();
    // mouseDown() starts a drag only with a parameter, so end_drag() can use it without a null
    // test.
    if (is_dragging())
        end_drag();
}

std::vector<float> RozoPosDisplay::voice_positions (const SynthView& synth, const PluginParam& position)
{
    // The index is the voice slot. A negative count is raised to 0 first, as the cast to size_t
    // would make it a huge length.
    std::vector<float> positions ((size_t) juce::jmax (0, synth.get_num_voices()), -1.0f);
    for (size_t i = 0; i < positions.size(); ++i)
    {
        const auto* voice = synth.get_voice ((int) i);
        if (voice == nullptr || ! voice->is_active())
            continue;
        const float p = position.get_modulated_value (voice);
        // One turn is added to a negative value: -0.25 becomes 0.75, and -1 becomes 0 rather than
        // the mark of a silent voice.
        positions[i] = p < 0.0f ? p + 1.0f : p;
    }
    return positions;
}

RozoPosDisplay::PositionSource RozoPosDisplay::source_of (std::shared_ptr<SynthView> synth,
                                                          std::shared_ptr<PluginParam> position)
{
    // The closure shares ownership of both objects, so they live at least as long as the source
    // does.
    return [synth = std::move (synth), position = std::move (position)] {
        return synth != nullptr && position != nullptr ? voice_positions (*synth, *position) : std::vector<float>();
    };
}

void RozoPosDisplay::timerCallback()
{
    if (rozo::is_greyed_out (*this))
    {
        // Repaints once on going grey, not on every tick that follows.
        if (! _positions.empty())
        {
            _positions.clear();
            repaint();
        }
        return;
    }

    auto positions = _position_source ? _position_source() : std::vector<float>();
    if (positions == _positions)
        return;
    _positions = std::move (positions);
    repaint();
}

void RozoPosDisplay::paint (juce::Graphics& g)
{
    _paints.fetch_add (1, std::memory_order_relaxed);

    g.setColour (_mode == RozoInfo::grain_mode ? _pos_bar_v2.get_clr() : _pos_bar.get_clr());
    const float cx = (float) (getWidth() / 2);
    const float cy = (float) (getHeight() / 2);
    for (const float b : _positions)
    {
        if (b == -1.0f)
            continue;
        // Half the height serves as length on both axes, so the hands trace a circle in a wide
        // component too; b = 0.25 points right.
        g.drawLine (cx, cy, cx + rozo::turn_cos (b - 0.25f) * cy, cy - rozo::turn_cos (b) * cy, 2.0f);
    }
}

void RozoPosDisplay::mouseDown (const juce::MouseEvent&)
{
    if (_pos_param == nullptr || is_dragging())
        return;

    if (_plugin_ui != nullptr)
        _plugin_ui->select_slider (_pos_param->description.type_id);
    juce::Desktop::getInstance().getMainMouseSource().enableUnboundedMouseMovement (true);
    if (_undo_manager != nullptr)
        _undo_manager->start_new_transaction (rozo_pos_display_detail::change_name);

    // The limit keeps the start at 0 or more, which is_dragging() relies on; a negative start
    // would read as no drag.
    _drag_start = rozo::limit_01 (_pos_param->value->get_value_01());
    _pos_param->value->begin_gesture();
}

void RozoPosDisplay::mouseDrag (const juce::MouseEvent& e)
{
    if (_pos_param == nullptr || ! is_dragging())
        return;

    const float moved_up = e.mouseDownPosition.y - e.position.y;
    // Measured from the press, not from the last event: at height 100 the range spans 70 pixels,
    // so 14 up from 0.5 gives 0.7. After overshooting an end, the pointer must come back by the
    // excess before the value moves.
    const float value_01 = rozo::limit_01 (moved_up / ((float) getHeight() * drag_span) + _drag_start);
    auto& value = *_pos_param->value;
    if (value_01 != value.get_value_01())
        value.set_value_01_as_part_of_gesture (value_01);
}

void RozoPosDisplay::mouseUp (const juce::MouseEvent&)
{
    if (_pos_param == nullptr || ! is_dragging())
        return;
    end_drag();
}

void RozoPosDisplay::end_drag()
{
    juce::Desktop::getInstance().getMainMouseSource().enableUnboundedMouseMovement (false);
    // Held, so that a slot the gesture's end runs cannot take the parameter away meanwhile.
    const auto param = _pos_param;
    // The gesture ends before the transaction stops, so whatever its end records still falls into
    // the same undo step.
    param->value->end_gesture();
    if (_undo_manager != nullptr)
        _undo_manager->stop_transaction();
    _drag_start = -1.0f;
}

void RozoPosDisplay::mouseDoubleClick (const juce::MouseEvent&)
{
    // The framework reports the double click after the second release, so the second press's
    // drag has ended; one still under way is a press of another button.
    if (_pos_param == nullptr || is_dragging())
        return;

    if (_undo_manager != nullptr)
        _undo_manager->start_new_transaction (rozo_pos_display_detail::reset_name);

    auto& value = *_pos_param->value;
    const float d = value.get_default_value_01();
    // A value within a millionth of the default counts as reset already, and no gesture is opened
    // for it.
    if (std::abs (d - value.get_value_01()) > 1.0e-6f)
    {
        value.begin_gesture();
        value.set_value_01_as_part_of_gesture (d);
        value.end_gesture();
    }

    if (_undo_manager != nullptr)
        _undo_manager->stop_transaction();
}

} // namespace tlvn
