// The decomposition of a 20-second sample, step by step and whole.
//
// The factorisation's updates are also given in GFLOP/s next to one plain Eigen product of the
// same shapes (the spectrogram times Hᵀ): that product is what this machine manages for these
// shapes at best, so the ratio shows how much of the practical limit the updates reach.

#include "resynth/decomposer.h"
#include "resynth/decomposition_steps.h"
#include "resynth/nmf_set.h"
#include "resynth/sample_rate_converter.h"
#include "resynth/spectral_analysis.h"

#include <benchmark/benchmark.h>
#include <juce_audio_formats/juce_audio_formats.h>

#include <cmath>

namespace
{

using namespace tlvn;

constexpr double source_rate = 48000.0;
constexpr double working_rate = 44100.0;
constexpr int seconds = 20;
constexpr int layers = 4;

/** A voice-like sample: a gliding harmonic tone with a slow tremolo and some breath. */
FloatArray::Floats make_sample (double rate)
{
    juce::Random random (1);
    FloatArray::Floats x;
    const int length = int (seconds * rate);
    x.ensureStorageAllocated (length);
    double phase = 0.0;
    for (int i = 0; i < length; ++i)
    {
        const double t = i / rate;
        phase += (180.0 + 40.0 * std::sin (0.3 * t)) / rate;
        double s = 0.0;
        for (int h = 1; h <= 12; ++h)
            s += std::sin (juce::MathConstants<double>::twoPi * h * phase) / h;
        x.add (float (0.25 * s * (0.8 + 0.2 * std::sin (3.0 * t)) + 0.02 * (random.nextFloat() - 0.5)));
    }
    return x;
}

/** Everything the steps need, made once: the sample at 44100 Hz, its spectrogram, a factorisation. */
struct Stage
{
    FloatArray::Floats source = make_sample (source_rate);
    FloatArray::Floats work;
    FloatMatrix V;
    Array2D<float> phases;
    FloatMatrix W, H, WH;

    Stage()
    {
        work = SampleRateConverter::convert (
            source, source_rate, working_rate,
            int (SampleRateConverter::output_length (source.size(), source_rate, working_rate)));
        STFTComputer stft (11, 2);
        DecompositionSteps::split_spectrum (stft.perform_stft (FloatArray::pad_front_and_back (work, 4096)), V, phases);

        W.resize (V.rows(), layers);
        H.resize (layers, V.cols());
        Decomposer engine;
        engine.max_iterations = 100;
        engine.simple_nmf (W, H, V);
        Decomposer::normalize_WH (W, H);
        Decomposer::sort_WH (W, H);
        WH = W * H;
    }

    static const Stage& get()
    {
        static const Stage stage;
        return stage;
    }
};

/** Floating-point operations of one factorisation iteration: four products of bins × frames
    × layers, the two small ones, the element-wise updates and the error. */
double flops_per_iteration (const FloatMatrix& V)
{
    const double b = double (V.rows()), f = double (V.cols()), k = layers;
    return 4.0 * 2.0 * b * f * k + 2.0 * b * k * k + 2.0 * k * k * f + 3.0 * (b * k + k * f) + 3.0 * b * f;
}

void resampling_48k_to_44k (benchmark::State& state)
{
    const auto& source = Stage::get().source;
    for (auto _ : state)
    {
        auto out = SampleRateConverter::convert (source, source_rate, working_rate, 882000);
        benchmark::DoNotOptimize (out.getRawDataPointer());
    }
    state.SetItemsProcessed (state.iterations() * source.size());
}

void stft_of_the_padded_sample (benchmark::State& state)
{
    const auto padded = FloatArray::pad_front_and_back (Stage::get().work, 4096);
    STFTComputer stft (11, 2);
    for (auto _ : state)
    {
        auto spectrum = stft.perform_stft (padded);
        benchmark::DoNotOptimize (spectrum.data.getRawDataPointer());
    }
}

void nmf_iterations (benchmark::State& state)
{
    const auto& V = Stage::get().V;
    constexpr int iterations = 50;
    FloatMatrix W (V.rows(), layers), H (layers, V.cols());
    Decomposer engine;
    engine.max_iterations = iterations;
    engine.tolerance = 0.0f; // never converges early: exactly `iterations` run

    for (auto _ : state)
        benchmark::DoNotOptimize (engine.simple_nmf (W, H, V));

    state.counters["iterations/s"] = benchmark::Counter (iterations, benchmark::Counter::kIsIterationInvariantRate);
    state.counters["FLOP/s"] =
        benchmark::Counter (iterations * flops_per_iteration (V), benchmark::Counter::kIsIterationInvariantRate,
                            benchmark::Counter::OneK::kIs1000);
    state.counters["bins"] = double (V.rows());
    state.counters["frames"] = double (V.cols());
}

void nmf_whole_run (benchmark::State& state)
{
    const auto& V = Stage::get().V;
    FloatMatrix W (V.rows(), layers), H (layers, V.cols());
    Decomposer engine;
    int ran = 0;
    engine.on_progress = [&ran] (double) { ++ran; };

    for (auto _ : state)
    {
        ran = 0;
        benchmark::DoNotOptimize (engine.simple_nmf (W, H, V));
    }
    state.counters["iterations"] = ran;
}

/** The practical limit: one plain product of the spectrogram's shape with Hᵀ. */
void eigen_product_same_shapes (benchmark::State& state)
{
    const auto& stage = Stage::get();
    FloatMatrix out (stage.V.rows(), layers);
    for (auto _ : state)
    {
        out.noalias() = stage.V * stage.H.transpose();
        benchmark::DoNotOptimize (out.data());
    }
    state.counters["FLOP/s"] =
        benchmark::Counter (2.0 * double (stage.V.size()) * layers, benchmark::Counter::kIsIterationInvariantRate,
                            benchmark::Counter::OneK::kIs1000);
}

void masks_and_inverse_four_layers (benchmark::State& state)
{
    const auto& s = Stage::get();
    STFTComputer stft (11, 2);
    Array2D<float> masked;
    for (auto _ : state)
    {
        for (int k = 0; k < layers; ++k)
        {
            auto layer = DecompositionSteps::resynthesise_layer (stft, s.V, s.phases, s.W, s.H, s.WH, k, 4096,
                                                                 s.work.size(), masked);
            benchmark::DoNotOptimize (layer.getRawDataPointer());
        }
    }
}

void pitch_mark_search (benchmark::State& state)
{
    const auto& work = Stage::get().work;
    int marks = 0;
    for (auto _ : state)
    {
        const auto found = DecompositionSteps::find_pitch_marks (work);
        marks = found.size();
        benchmark::DoNotOptimize (found.getRawDataPointer());
    }
    state.counters["marks"] = marks;
}

/** The whole pipeline from a file on disk, as a job runs it. */
void whole_pipeline (benchmark::State& state, bool v2)
{
    const auto file = juce::File::createTempFile (".wav");
    {
        const auto& source = Stage::get().source;
        juce::AudioBuffer<float> audio (1, source.size());
        audio.copyFrom (0, 0, source.getRawDataPointer(), source.size());
        juce::WavAudioFormat wav;
        std::unique_ptr<juce::AudioFormatWriter> writer (
            wav.createWriterFor (new juce::FileOutputStream (file), source_rate, 1, 32, {}, 0));
        writer->writeFromAudioSampleBuffer (audio, 0, source.size());
    }

    Decomposer engine;
    for (auto _ : state)
    {
        auto set = v2 ? engine.create_decomposition_v2 (file, 1) : engine.create_decomposition_v1 (file, 1);
        if (! set->is_valid())
            state.SkipWithError ("the decomposition failed");
    }
    file.deleteFile();
}

void whole_current_pipeline (benchmark::State& state)
{
    whole_pipeline (state, true);
}
void whole_classic_pipeline (benchmark::State& state)
{
    whole_pipeline (state, false);
}

BENCHMARK (resampling_48k_to_44k)->Unit (benchmark::kMillisecond);
BENCHMARK (stft_of_the_padded_sample)->Unit (benchmark::kMillisecond);
BENCHMARK (nmf_iterations)->Unit (benchmark::kMillisecond);
BENCHMARK (eigen_product_same_shapes)->Unit (benchmark::kMicrosecond);
BENCHMARK (nmf_whole_run)->Unit (benchmark::kMillisecond)->Iterations (1);
BENCHMARK (masks_and_inverse_four_layers)->Unit (benchmark::kMillisecond);
BENCHMARK (pitch_mark_search)->Unit (benchmark::kMillisecond)->Iterations (1);
BENCHMARK (whole_current_pipeline)->Unit (benchmark::kMillisecond)->Iterations (1);
BENCHMARK (whole_classic_pipeline)->Unit (benchmark::kMillisecond)->Iterations (1);

} // namespace
