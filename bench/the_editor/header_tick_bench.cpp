// What the editor's live displays cost the message thread while the instrument plays.
//
// header_tick_with_24_voices: the product editor is open and the instance holds 24 notes,
// rendered at real-time pace on a host thread. One tick is what the displays' timers do in one
// round: both output meters, the clip lamp, the voice lamps and the voices' hands over the
// oscillator's picture each read what the audio thread published and repaint when it changed.
// Counters: mean_us and worst_us of one such tick, over 2000 ticks. Aim: a few microseconds, a
// small part of the 33 ms the fastest of these timers leaves.

#include "../ui_kit/held_voices.h"
#include "shown_editor.h"
#include "widgets/meters/level_display.h"
#include "widgets/meters/rozo_pos_display.h"
#include "widgets/meters/voice_activity.h"

#include <benchmark/benchmark.h>

#include <algorithm>

namespace tlvn
{
namespace header_tick_bench
{

void header_tick_with_24_voices (benchmark::State& state)
{
    bench::ShownEditor shown;
    if (! shown.open (state))
        return;
    bench::HeldVoices voices (*shown.processor);
    bench::pump_until ([&] { return voices.blocks > 64; }, 10000);

    auto& kit = shown.ui->_uikit;
    auto* left = component_as<LevelDisplay> (kit._try_get_as_component ("level_meter_L"));
    auto* right = component_as<LevelDisplay> (kit._try_get_as_component ("level_meter_R"));
    auto* lamp = component_as<ClipIndicator> (kit._try_get_as_component ("clip_ind"));
    auto* lamps = component_as<VoiceActivity> (kit._try_get_as_component ("voice_indicator"));
    auto* hands = component_as<RozoPosDisplay> (kit._try_get_as_component ("osc1_rozo_pos"));
    if (left == nullptr || right == nullptr || lamp == nullptr || lamps == nullptr || hands == nullptr)
    {
        state.SkipWithError ("a display is missing from the editor");
        return;
    }

    double total_us = 0.0, worst_us = 0.0;
    long ticks = 0;
    for (auto _ : state)
    {
        for (int i = 0; i < 2000; ++i)
        {
            const auto start = bench::Clock::now();
            left->timerCallback();
            right->timerCallback();
            lamp->timerCallback();
            lamps->timerCallback();
            hands->timerCallback();
            const double us = std::chrono::duration<double, std::micro> (bench::Clock::now() - start).count();
            total_us += us;
            worst_us = std::max (worst_us, us);
            ++ticks;
            // The repaints asked for are made between ticks, as the window makes them.
            juce::MessageManager::getInstance()->runDispatchLoopUntil (1);
        }
    }
    state.counters["mean_us"] = ticks > 0 ? total_us / (double) ticks : 0.0;
    state.counters["worst_us"] = worst_us;
    state.counters["voices_lit"] = (double) std::count (lamps->get_shown_state().begin(), lamps->get_shown_state().end(), 1);
}

BENCHMARK (header_tick_with_24_voices)->Unit (benchmark::kMillisecond)->Iterations (1);

} // namespace header_tick_bench
} // namespace tlvn
