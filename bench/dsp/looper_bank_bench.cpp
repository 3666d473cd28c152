// The micro-looper (stereo, with its memory) and the modal resonator bank (per voice, mono), and
// training a bank from a 10 s sample.

#include "dsp/micro_looper.h"
#include "dsp/modal_bank.h"
#include "realtime_counter.h"

#include <juce_core/juce_core.h>

#include <memory>

namespace tlvn::bench
{
namespace looper_bank_bench
{

// Times a stereo looper, one voice of a resonator bank, and the building of such a bank from a
// long signal. The two audio cases set their controls again before each block, with unchanged
// values, so that cost is part of the figure, as is making the noise. The looper case also reports
// the memory its lines take, and the training case gives time per bank instead of audio speed.
void fill_noise (juce::Random& random, float* x, int n)
{
    for (int i = 0; i < n; ++i)
        x[i] = random.nextFloat() - 0.5f;
}

void micro_looper (benchmark::State& state)
{
    auto looper = std::make_unique<MicroLooper> (rate);
    looper->update_controls (0.6f, 0.7f, 0.5f, (int) state.range (0));
    float l[block], r[block];
    juce::Random random (3);
    for (auto _ : state)
    {
        fill_noise (random, l, block);
        fill_noise (random, r, block);
        looper->update_controls (0.6f, 0.7f, 0.5f, (int) state.range (0));
        looper->process (l, r, block);
        benchmark::DoNotOptimize (l);
    }
    count_realtime (state);
    double bytes = 0.0;
    // Sums the samples held in the lines of both sides at the size of a float; with 4 bytes each,
    // 262144 samples make 1 MB.
    for (const auto* side : { &looper->left, &looper->right })
        for (const auto& one : *side)
            bytes += (double) one.line.size * sizeof (float);
    state.counters["memory_MB"] = bytes / (1024.0 * 1024.0);
}
BENCHMARK (micro_looper)->Arg (0)->Arg (1)->ArgName ("reverse");

void modal_bank_voice (benchmark::State& state)
{
    const int n = (int) state.range (0);
    // The stored form is one flat list: the magic value, the mode count, a name, then two numbers
    // per mode, so 16 modes make 3 + 32 = 35 entries. The count must match the pairs added below.
    juce::Array<juce::var> form { ModalBank::stored_magic, n, "bench" };
    for (int i = 0; i < n; ++i)
    {
        // The first mode gets 1.0 and 1.0, the second 1.93 and 0.5.
        form.add (1.0 + 0.93 * i);
        form.add (1.0 / (1 + i));
    }
    std::unique_ptr<ModalBank> bank (ModalBank::create_from_var (form));
    bank->set_sample_rate (rate);
    bank->set_params (110.0f, 0.6f, 2.0f, 0.0f);
    float x[block];
    juce::Random random (3);
    for (auto _ : state)
    {
        fill_noise (random, x, block);
        bank->set_params (110.0f, 0.6f, 2.0f, 0.0f);
        bank->process (x, block);
        benchmark::DoNotOptimize (x);
    }
    count_realtime (state);
}
BENCHMARK (modal_bank_voice)->Arg (16)->Arg (32)->ArgName ("modes");

void modal_bank_training_10s (benchmark::State& state)
{
    ModalBank::Floats samples;
    juce::Random random (5);
    // 480000 samples at 48 kHz, made once before the loop so that only the training is timed.
    for (int i = 0; i < (int) (10 * rate); ++i)
        samples.add (0.3f * std::sin (0.05f * (float) i) + 0.1f * (random.nextFloat() - 0.5f));
    for (auto _ : state)
    {
        auto bank = ModalBank::create_from_wav (samples, rate, 0, 0, "bench", 220.0f);
        benchmark::DoNotOptimize (bank.ratios.getRawDataPointer());
    }
    state.SetLabel ("one 10 s sample at 48 kHz per iteration");
}
BENCHMARK (modal_bank_training_10s)->Unit (benchmark::kMillisecond);

} // namespace
} // namespace tlvn::bench
