/*
 * Shows the note states of a synthesizer's voices as a grid of lamps. Each timer tick reads the
 * states into a scratch list, compares it with the shown one, and on a difference swaps the two
 * and asks for a repaint. Painting uses only the stored list and the layout keys, so it never
 * touches a voice. The static helpers hold the grid's arithmetic.
 */
#include "widgets/meters/voice_activity.h"

#include "params/synth_view.h"
#include "params/voice.h"

#include <cmath>

namespace tlvn
{

int VoiceActivity::whole_count (double value)
{
    // Written as a negated comparison so that NaN also ends here.
    if (! (value > 0.0))
        return 0;
    // Limited before the cast, because converting a double beyond the range of int is undefined;
    // 2.9 gives 2 and infinity gives 4096.
    return (int)juce::jmin (value, (double)max_lamps);
}

VoiceActivity::VoiceActivity (PluginUi* plugin_ui, std::shared_ptr<SynthView> synth)
    : Layoutable (plugin_ui, *this, SizeHints())
    , _synth (std::move (synth))
{
    _named_strings.add ("active_clr", &_active_clr._name);
    _named_strings.add ("inactive_clr", &_inactive_clr._name);
    _named_strings.add ("semiactive_clr", &_semiactive_clr._name);
    _named_floats.add ("n_rows", &_rows);
    _named_floats.add ("n_cols", &_columns);
    _named_floats.add ("space", &_spacing);

    // Both lists hold at most one entry per voice; reserving that now keeps the timer from
    // allocating when the grid's keys or the playing voices change.
    const int num_voices = _synth != nullptr ? juce::jmax (0, _synth->get_num_voices()) : 0;
    _states.reserve ((size_t)num_voices);
    _scratch.reserve ((size_t)num_voices);
    // Read once here, so a paint before the first tick already has states to show.
    read_states (_states);
    startTimer (timer_ms);
}

VoiceActivity::~VoiceActivity()
{
    stopTimer();
}

int VoiceActivity::num_shown_voices() const
{
    if (_synth == nullptr)
        return 0;
    return juce::jmin (whole_count ((double)_rows * (double)_columns), juce::jmax (0, _synth->get_num_voices()));
}

void VoiceActivity::read_states (std::vector<int>& into) const
{
    const int n = num_shown_voices();
    into.resize ((size_t)n);
    for (int i = 0; i < n; ++i)
    {
        const auto* voice = _synth->get_voice (i);
        // Loaded once, so both tests below see the same value even if the audio thread writes in
        // between. A null voice counts as free.
        const int state = voice != nullptr ? voice->_note_state.load() : Voice::note_idle;
        into[(size_t)i] = state == Voice::note_idle ? 0 : (state == Voice::note_released ? 2 : 1);
    }
}

std::vector<int> VoiceActivity::get_crt_state() const
{
    std::vector<int> states;
    read_states (states);
    return states;
}

void VoiceActivity::timerCallback()
{
    read_states (_scratch);
    // The comparison covers the length too, so a key change that alters the number of shown voices
    // also repaints.
    if (_scratch == _states)
        return;
    // Same capacity on both sides: the swap moves no entry and allocates nothing.
    _states.swap (_scratch);
    repaint();
}

juce::Rectangle<float> VoiceActivity::lamp_square (int index, float rows, float columns, float spacing, int width,
                                                   int height)
{
    const int num_columns = whole_count (columns);
    // At least one whole column is needed, since the row and column below come from dividing by
    // that count.
    if (! (rows > 0.0f) || num_columns == 0 || index < 0)
        return {};

    // Sizes in lamp diameters: 12 columns with spacing 0.5 need 11 × 0.5 + 12 = 17.5, and 2 rows
    // need 2.5. In 175 × 50 pixels the diameter is min(10, 20) = 10, and the grid starts at (0,
    // 12.5).
    const float width_units = (columns - 1.0f) * spacing + columns;
    const float height_units = (rows - 1.0f) * spacing + rows;
    const float d = juce::jmin ((float)width / width_units, (float)height / height_units);
    // A negative spacing can make the units zero or negative, which shows up here as a non-finite
    // or negative diameter.
    if (! std::isfinite (d) || d <= 0.0f)
        return {};

    const float x0 = ((float)width - width_units * d) / 2.0f;
    const float y0 = ((float)height - height_units * d) / 2.0f;
    const int row = index / num_columns;
    const int column = index % num_columns;
    const float pitch = d * (1.0f + spacing);
    return { x0 + (float)column * pitch, y0 + (float)row * pitch, d, d };
}

int VoiceActivity::num_lamps_drawn (float rows, float columns, int num_states)
{
    // Each factor is at most 4096, so the product fits an int before it is limited.
    const int grid = juce::jmin (whole_count (rows) * whole_count (columns), max_lamps);
    // The list ends the drawing; only an empty list leaves the whole grid.
    return num_states > 0 ? juce::jmin (grid, num_states) : grid;
}

void VoiceActivity::paint (juce::Graphics& g)
{
    _paints.fetch_add (1, std::memory_order_relaxed);

    const int n = num_lamps_drawn (_rows, _columns, (int)_states.size());
    for (int i = 0; i < n; ++i)
    {
        const auto square = lamp_square (i, _rows, _columns, _spacing, getWidth(), getHeight());
        // The diameter does not depend on the index, so one empty square means the later ones are
        // empty as well.
        if (square.isEmpty())
            break;

        // The bounds test matters for an empty list, where the whole grid is drawn as free voices.
        const int state = i < (int)_states.size() ? _states[(size_t)i] : 0;
        if (state == 2)
        {
            g.setColour (_semiactive_clr.get_clr());
            g.drawEllipse (square, 1.0f);
            continue;
        }
        if (state == 1)
            g.setColour (_active_clr.get_clr());
        else
            g.setColour (i < first_disabled_lamp ? _inactive_clr.get_clr() : _disabled_clr.get_clr());
        g.fillEllipse (square);
    }
    paint_frame (g);
}

} // namespace tlvn
