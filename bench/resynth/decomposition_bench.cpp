// The decomposition of a 20-second sample, step by step and whole.
//
// The factorisation's updates are also given in GFLOP/s next to one plain Eigen product of the
// same shapes (the spectrogram times Hᵀ), built the same way (baseline or AVX2/FMA): that
// product is what this machine manages for these shapes at best, so the ratio shows how much of
// the practical limit the updates reach. Besides the 20-second sample's own spectrogram, a
// 2049 × 427 one (4096-point frames) is measured.

#include "resynth/decomposer.h"
#include "resynth/decomposition_steps.h"
#include "resynth/nmf_kernels.h"
#include "resynth/nmf_set.h"
#include "resynth/sample_rate_converter.h"
#include "resynth/spectral_analysis.h"

#include <benchmark/benchmark.h>
#include <juce_audio_formats/juce_audio_formats.h>

#include <cmath>

namespace tlvn::bench
{
void eigen_product_avx2 (const float* V, int bins, int frames, const float* H, float* out, int repeats);
bool has_eigen_product_avx2();
} // namespace tlvn::bench

namespace decomposition_bench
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

/** Floating-point operations of one factorisation iteration: the two products with the
    spectrogram (V·Hᵀ, Wᵀ·V), the four small ones (H·Hᵀ, W·(H·Hᵀ), WᵀW, (WᵀW)·H), the
    element-wise updates (a multiply, an add and a divide per element of W and H) and the error's
    sums over H. */
double flops_per_iteration (const FloatMatrix& V)
{
    const double b = double (V.rows()), f = double (V.cols()), k = layers;
    return 4.0 * b * f * k + 4.0 * k * k * (b + f) + 3.0 * (b * k + k * f) + 2.0 * k * f;
}

/** A 2049 × 427 spectrogram: the 20-second sample in 4096-point frames at half overlap. */
const FloatMatrix& large_frame_spectrogram()
{
    static const FloatMatrix V = []
    {
        const auto& work = Stage::get().work;
        FloatArray::Floats cut;
        cut.addArray (work.getRawDataPointer(), std::min (work.size(), 425 * 2048));
        STFTComputer stft (12, 2);
        FloatMatrix m;
        Array2D<float> phases;
        DecompositionSteps::split_spectrum (stft.perform_stft (cut), m, phases);
        return m;
    }();
    return V;
}

/** One iteration as the factorisation runs it (both passes over V), by one build of the kernels;
    argument 0: the baseline build, 1: the AVX2/FMA build. Argument 1 of the pair: 0 for the
    sample's own spectrogram, 1 for the 2049 × 427 one. */
void nmf_kernel_iteration (benchmark::State& state)
{
    const auto* kernels = state.range (0) == 0 ? &NmfKernels::baseline() : NmfKernels::avx2();
    if (kernels == nullptr)
    {
        state.SkipWithError ("no AVX2/FMA on this processor");
        return;
    }

    const auto& V = state.range (1) == 0 ? Stage::get().V : large_frame_spectrogram();
    FloatMatrix W = FloatMatrix::Constant (V.rows(), layers, 1e-5f);
    FloatMatrix H (layers, V.cols());
    juce::Random random (3);
    for (Eigen::Index i = 0; i < H.size(); ++i)
        H.data()[i] = random.nextFloat() + 1e-5f;
    Eigen::Matrix<double, -1, -1> HHt = H.cast<double>() * H.cast<double>().transpose();
    Eigen::Matrix<double, -1, -1> WtW (layers, layers);
    FloatMatrix WtW_float (layers, layers);
    double cross = 0.0;
    const juce::ScopedNoDenormals no_denormals; // as the factorisation runs

    for (auto _ : state)
    {
        kernels->update_w (V.data(), int (V.rows()), int (V.cols()), H.data(), HHt.data(), W.data(), WtW.data());
        WtW_float = WtW.cast<float>();
        kernels->update_h (V.data(), int (V.rows()), int (V.cols()), W.data(), WtW_float.data(), H.data(),
                           HHt.data(), &cross);
        benchmark::DoNotOptimize (cross);
    }

    state.SetLabel (kernels->name);
    state.counters["FLOP/s"] = benchmark::Counter (flops_per_iteration (V), benchmark::Counter::kIsIterationInvariantRate,
                                                   benchmark::Counter::OneK::kIs1000);
    state.counters["bins"] = double (V.rows());
    state.counters["frames"] = double (V.cols());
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

/** The whole factorisation of the sample's spectrogram; with argument 1 it never stops early,
    so all 2000 iterations run. */
void nmf_whole_run (benchmark::State& state)
{
    const auto& V = Stage::get().V;
    FloatMatrix W (V.rows(), layers), H (layers, V.cols());
    Decomposer engine;
    if (state.range (0) == 1)
        engine.tolerance = 0.0f;
    int ran = 0;
    engine.on_progress = [&ran] (double) { ++ran; };

    for (auto _ : state)
    {
        ran = 0;
        benchmark::DoNotOptimize (engine.simple_nmf (W, H, V));
    }
    state.counters["iterations"] = ran;
}

/** The practical limit: one plain product of the spectrogram's shape with Hᵀ; arguments as for
    the kernel iteration. */
void eigen_product_same_shapes (benchmark::State& state)
{
    const auto& V = state.range (1) == 0 ? Stage::get().V : large_frame_spectrogram();
    FloatMatrix H (layers, V.cols());
    juce::Random random (3);
    for (Eigen::Index i = 0; i < H.size(); ++i)
        H.data()[i] = random.nextFloat();
    FloatMatrix out (V.rows(), layers);

    if (state.range (0) == 0)
    {
        for (auto _ : state)
        {
            out.noalias() = V * H.transpose();
            benchmark::DoNotOptimize (out.data());
        }
        state.SetLabel ("SSE2");
    }
    else
    {
        if (! bench::has_eigen_product_avx2() || NmfKernels::avx2() == nullptr)
        {
            state.SkipWithError ("no AVX2/FMA on this processor");
            return;
        }
        for (auto _ : state)
        {
            bench::eigen_product_avx2 (V.data(), int (V.rows()), int (V.cols()), H.data(), out.data(), 1);
            benchmark::DoNotOptimize (out.data());
        }
        state.SetLabel ("AVX2/FMA");
    }
    state.counters["FLOP/s"] =
        benchmark::Counter (2.0 * double (V.size()) * layers, benchmark::Counter::kIsIterationInvariantRate,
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

/** The whole pipeline from a file on disk, as a job runs it; with argument 1 the factorisation
    never stops early, so all 2000 iterations run. */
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
    if (state.range (0) == 1)
        engine.tolerance = 0.0f;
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

/** The current pipeline on a recording named by TLVN_BENCH_RECORDING (e.g. 20 s of notes
    rendered from a General MIDI sound font); skipped without one. Argument as above. */
void current_pipeline_on_a_recording (benchmark::State& state)
{
    const auto path = juce::SystemStats::getEnvironmentVariable ("TLVN_BENCH_RECORDING", {});
    const juce::File file (path);
    if (path.isEmpty() || ! file.existsAsFile())
    {
        state.SkipWithError ("set TLVN_BENCH_RECORDING to an audio file");
        return;
    }

    Decomposer engine;
    if (state.range (0) == 1)
        engine.tolerance = 0.0f;
    int ran = 0;
    engine.on_progress = [&ran, &engine] (double fraction)
    {
        if (fraction < double (engine.max_iterations) / double (engine.max_iterations + 15))
            ++ran;
    };
    for (auto _ : state)
    {
        ran = 0;
        auto set = engine.create_decomposition_v2 (file, 1);
        if (! set->is_valid())
            state.SkipWithError ("the decomposition failed");
        state.counters["seconds"] = set->duration;
    }
    state.counters["iterations"] = ran;
}
void whole_classic_pipeline (benchmark::State& state)
{
    whole_pipeline (state, false);
}

BENCHMARK (resampling_48k_to_44k)->Unit (benchmark::kMillisecond);
BENCHMARK (stft_of_the_padded_sample)->Unit (benchmark::kMillisecond);
BENCHMARK (nmf_iterations)->Unit (benchmark::kMillisecond);
BENCHMARK (nmf_kernel_iteration)->ArgsProduct ({ { 0, 1 }, { 0, 1 } })->ArgNames ({ "avx2", "large" })->Unit (benchmark::kMicrosecond);
BENCHMARK (eigen_product_same_shapes)->ArgsProduct ({ { 0, 1 }, { 0, 1 } })->ArgNames ({ "avx2", "large" })->Unit (benchmark::kMicrosecond);
BENCHMARK (nmf_whole_run)->Arg (0)->Arg (1)->ArgName ("all")->Unit (benchmark::kMillisecond)->Iterations (1);
BENCHMARK (masks_and_inverse_four_layers)->Unit (benchmark::kMillisecond);
BENCHMARK (pitch_mark_search)->Unit (benchmark::kMillisecond)->Iterations (1);
BENCHMARK (whole_current_pipeline)->Arg (0)->Arg (1)->ArgName ("all")->Unit (benchmark::kMillisecond)->Iterations (1);
BENCHMARK (current_pipeline_on_a_recording)->Arg (0)->Arg (1)->ArgName ("all")->Unit (benchmark::kMillisecond)->Iterations (1);
BENCHMARK (whole_classic_pipeline)->Arg (0)->Arg (1)->ArgName ("all")->Unit (benchmark::kMillisecond)->Iterations (1);

} // namespace
