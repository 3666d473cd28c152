/*
 * Draws two polled displays of the output: a row of LED bars for the level and a round lamp for
 * the clip state. The constructors take a first reading where there is a source, then start a
 * timer. Each tick compares a new reading with the kept one and asks for a repaint only on a
 * difference. Painting uses the kept values, so a new level or state reaches the screen only by
 * way of a reading.
 */
#include "widgets/meters/level_display.h"

#include <cmath>

namespace tlvn
{

LevelDisplay::LevelDisplay (PluginUi* plugin_ui, std::shared_ptr<PeakMeter> meter)
    : Layoutable (plugin_ui, *this, SizeHints())
    , _meter (std::move (meter))
{
    _named_strings.add ("active_clr", &_active_clr._name);
    _named_strings.add ("inactive_clr", &_inactive_clr._name);
    _named_strings.add ("hot_clr", &_hot_clr._name);
    _named_strings.add ("clipped_clr", &_clipped_clr._name);
    _named_strings.add ("hot_clipped_clr", &_hot_clipped_clr._name);
    _named_floats.add ("n_leds", &_n_leds);

    // The first paint shows the meter as it is, not an empty row until the first tick.
    take_reading();
    startTimer (timer_ms);
}

LevelDisplay::~LevelDisplay()
{
    // Stopped first, so no tick can use the meter or the kept values once the members are being
    // destroyed.
    stopTimer();
    unlink_from_all();
}

// Decibels map linearly onto the bar. With a range of 60 the span is 72 dB: a peak of 1.0 gives
// (3.0103 + 60) / 72 = 0.875, a peak of 0.5 gives 0.792.
float LevelDisplay::level_of (float peak, float range_db) noexcept
{
    const float span = range_db + 12.0f;
    if (! std::isfinite (range_db) || ! (span > 0.0f))
        return 0.0f;

    // A broken sample must read as silence, not as a full bar.
    const float db = std::isfinite (peak) && peak > 0.000001f ? 20.0f * std::log10 (peak) + 3.0103f : -range_db;
    return juce::jlimit (0.0f, 1.0f, (db + range_db) / span);
}

// With a range of 60 and 50 LEDs the mark is 60 × 50 / 72 = 41.67, so LEDs 0 to 41 are normal and
// 42 to 49 hot.
float LevelDisplay::zero_mark (float range_db, int count) noexcept
{
    const float span = range_db + 12.0f;
    return span > 0.0f ? range_db * (float) count / span : 0.0f;
}

float LevelDisplay::current_level() const noexcept
{
    if (_meter == nullptr)
        return 0.0f;
    return level_of (_meter->_level.load (std::memory_order_relaxed), _meter->_range_db);
}

bool LevelDisplay::take_reading() noexcept
{
    if (_meter == nullptr)
        return false;

    const float level = current_level();
    const bool clipped = _meter->_clipped.load (std::memory_order_relaxed);
    const float range_db = _meter->_range_db;
    // The kept level starts at −1, outside the 0..1 that level_of returns, so the first reading of
    // a meter counts as a change. The range is compared as well, since it moves the hot mark even
    // when the level stays the same.
    if (level == _last_level && clipped == _last_clipped && range_db == _last_range_db)
        return false;

    _last_level = level;
    _last_clipped = clipped;
    _last_range_db = range_db;
    return true;
}

void LevelDisplay::timerCallback()
{
    if (take_reading())
        repaint();
}

void LevelDisplay::paint (juce::Graphics& g)
{
    if (_meter != nullptr)
    {
        // A count that is not a number or beyond int would make the loop below undefined.
        const float leds = std::isfinite (_n_leds) ? juce::jlimit (0.0f, 10000.0f, _n_leds) : 0.0f;
        const int count = (int) leds;
        if (count > 0)
        {
            // Divides by the unrounded number while the loop draws whole LEDs: 50.5 draws 50 and
            // leaves half a pitch free at the right.
            const float pitch = (float) getWidth() / leds;
            const float lit = _last_level * (float) count;
            const float mark = zero_mark (_last_range_db, count);

            const auto lit_normal = _last_clipped ? _clipped_clr.get_clr() : _active_clr.get_clr();
            const auto lit_hot = _last_clipped ? _hot_clipped_clr.get_clr() : _hot_clr.get_clr();
            const auto unlit_normal = _inactive_clr.get_clr();
            const auto unlit_hot = _hot_clr.get_clr();
            const float height = (float) getHeight();

            for (int i = 0; i < count; ++i)
            {
                const bool hot = (float) i >= mark;
                // A level of 0.875 with 50 LEDs gives lit = 43.75, so LEDs 0 to 43 are on.
                const bool on = (float) i < lit;
                g.setColour (hot ? (on ? lit_hot : unlit_hot) : (on ? lit_normal : unlit_normal));
                g.fillRect ((float) i * pitch, 0.0f, 0.5f * pitch, height);
            }
        }
    }

    paint_frame (g);
}

//==============================================================================
ClipIndicator::ClipIndicator (PluginUi* plugin_ui, std::function<int()> clip_state)
    : Layoutable (plugin_ui, *this, SizeHints())
    , _clip_state (std::move (clip_state))
{
    _named_strings.add ("clr0", &_clr0._name);
    _named_strings.add ("clr1", &_clr1._name);
    _named_strings.add ("clr2", &_clr2._name);

    // Calling an empty std::function throws, hence the test here and in the timer.
    if (_clip_state)
        _last_state = _clip_state();
    startTimer (timer_ms);
}

ClipIndicator::~ClipIndicator()
{
    stopTimer();
    unlink_from_all();
}

void ClipIndicator::timerCallback()
{
    if (! _clip_state)
        return;

    const int state = _clip_state();
    if (state == _last_state)
        return;

    _last_state = state;
    repaint();
}

void ClipIndicator::paint (juce::Graphics& g)
{
    if (! _clip_state)
        return;

    switch (_last_state)
    {
        case 0: g.setColour (_clr0.get_clr()); break;
        case 1: g.setColour (_clr1.get_clr()); break;
        case 2: g.setColour (_clr2.get_clr()); break;
        default: break; // an unknown state keeps whatever colour the context holds
    }

    // The largest circle that fits, centred: 30 × 10 pixels give a diameter of 10 starting at x =
    // 10.
    const int d = juce::jmin (getWidth(), getHeight());
    g.fillEllipse ((float) ((getWidth() - d) / 2), (float) ((getHeight() - d) / 2), (float) d, (float) d);
}

} // namespace tlvn
