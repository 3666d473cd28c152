// What the user feels of the editor while a sample is resynthesised (software rendering):
//  - editor_answers_while_decomposing: a 20 s sample decomposes behind the oscillator page's
//    progress window while calls are posted to the message thread one after the other, 25 ms
//    apart; the counters posted_mean_ms and posted_worst_ms give how long such a call waited,
//    answered the number of calls measured while the job ran (at most 200, then it is
//    cancelled), job_ms how long it ran. A run with grains, the longer of the two kinds.
// Needs a display: run it under xvfb-run; it skips itself without one.

#include "../presets/preset_files.h"
#include "resynth/decomposer_widget.h"
#include "the_editor/sound_pages/osc_uix.h"
#include "the_editor/the_ui.h"
#include "the_plugin/the_model.h"
#include "the_plugin/the_processor.h"

#include <benchmark/benchmark.h>
#include <juce_audio_formats/juce_audio_formats.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <memory>

namespace tlvn
{
namespace resynthesis_bench
{

using Clock = std::chrono::steady_clock;

/** A 20 s sine in the bench's own home. */
juce::File write_long_tone()
{
    const auto file = bench::own_data_home().getChildFile ("twenty seconds.wav");
    constexpr int rate = 44100;
    constexpr int length = 20 * rate;
    juce::AudioBuffer<float> audio (1, length);
    for (int i = 0; i < length; ++i)
        audio.setSample (0, i, float (0.5 * std::sin (juce::MathConstants<double>::twoPi * 220.0 * i / rate)));
    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatWriter> writer (wav.createWriterFor (new juce::FileOutputStream (file), rate, 1, 32, {}, 0));
    if (writer != nullptr)
        writer->writeFromAudioSampleBuffer (audio, 0, length);
    return file;
}

void editor_answers_while_decomposing (benchmark::State& state)
{
    if (std::getenv ("DISPLAY") == nullptr)
    {
        state.SkipWithError ("no display: run under xvfb-run");
        return;
    }
    bench::own_data_home();
    setenv ("TLVN_NO_CRASH_HANDLER", "1", 1);
    auto processor = std::make_unique<TheProcessor>();
    processor->_settings.removeValue ("DISABLE_OPEN_GL");
    const auto file = write_long_tone();

    auto* mm = juce::MessageManager::getInstance();
    double total_ms = 0.0, worst_ms = 0.0, job_ms = 0.0;
    int answered = 0;
    for (auto _ : state)
    {
        std::unique_ptr<juce::AudioProcessorEditor> editor (processor->createEditorIfNeeded());
        editor->addToDesktop (0);
        editor->setVisible (true);
        while (! editor->isShowing())
            mm->runDispatchLoopUntil (1);

        auto* ui = dynamic_cast<TheUi*> (editor.get());
        auto* page = ui != nullptr ? ui->_uixset->get_uix<OscUix>() : nullptr;
        if (page == nullptr)
        {
            state.SkipWithError ("no oscillator page");
            return;
        }
        const auto job_start = Clock::now();
        page->run_decomposition (file, 1, true);

        for (int k = 0; k < 200 && page->_job.get() != nullptr; ++k)
        {
            bool ran = false;
            const auto posted = Clock::now();
            juce::MessageManager::callAsync ([&ran] { ran = true; });
            while (! ran)
                mm->runDispatchLoopUntil (1);
            const double ms = std::chrono::duration<double, std::milli> (Clock::now() - posted).count();
            total_ms += ms;
            worst_ms = std::max (worst_ms, ms);
            ++answered;
            mm->runDispatchLoopUntil (25);
        }

        job_ms += std::chrono::duration<double, std::milli> (Clock::now() - job_start).count();
        processor->_model->_decompositions.cancel_all (DecompositionJobs::default_wait_ms);
        editor.reset();
        mm->runDispatchLoopUntil (200);
    }
    state.counters["posted_mean_ms"] = answered > 0 ? total_ms / answered : 0.0;
    state.counters["posted_worst_ms"] = worst_ms;
    state.counters["answered"] = answered;
    state.counters["job_ms"] = job_ms;
}

BENCHMARK (editor_answers_while_decomposing)->Unit (benchmark::kMillisecond)->Iterations (1);

} // namespace resynthesis_bench
} // namespace tlvn
