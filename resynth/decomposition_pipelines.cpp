// The two pipelines that turn an audio file into a decomposition set.

#include "core/the_log.h"
#include "core/to_string.h"
#include "resynth/decomposer.h"
#include "resynth/decomposition_steps.h"
#include "resynth/nmf_set.h"
#include "resynth/sample_rate_converter.h"
#include "resynth/spectral_analysis.h"
#include "resynth/wav_loader.h"

#include <juce_dsp/juce_dsp.h>

#include <algorithm>
#include <cmath>
#include <functional>

namespace tlvn
{
namespace decomposition_pipelines_detail
{
namespace
{
constexpr int num_layers = 4;

/** A sample the analysis can work on: a positive, finite rate and finite samples. Damaged files
    can carry NaN or infinite samples (float formats) and absurd rates (AIFF stores its rate as
    an 80-bit float); either would spread through every later step. */
bool is_analysable (const PrepareMonoSample& sample)
{
    return sample.sample_rate > 0.0 && std::isfinite (sample.sample_rate) && ! sample.samples.isEmpty()
           && DecompositionSteps::all_finite (sample.samples);
}

PrepareMonoSample load (const juce::File& file, int osc_number, const WavLoader::StopCheck& should_stop)
{
    PrepareMonoSample sample;
    sample.load_wav (file, osc_number == 1 ? PrepareMonoSample::LEFT : PrepareMonoSample::RIGHT, should_stop);
    return sample;
}

/** Zeros up to `min_length`, or only the first `max_length` samples. */
void fit_length (FloatArray::Floats& x, int min_length, int max_length)
{
    if (x.size() < min_length)
        x.insertMultiple (-1, 0.0f, min_length - x.size());
    else if (x.size() > max_length)
        x.removeRange (max_length, x.size() - max_length);
}

juce::String fixed_10 (double value)
{
    return juce::String (value, 10);
}
} // namespace
} // namespace decomposition_pipelines_detail

//==============================================================================
std::shared_ptr<NMFSet> Decomposer::create_decomposition_v2 (juce::File file, int osc_number) const
{
    constexpr double working_rate = 44100.0;
    constexpr int shortest = 8192;
    constexpr int longest = Grain4Set::max_layer_length; // 20 s at the working rate

    auto set = std::make_shared<NMFSet> (false);
    auto grains = std::make_shared<Grain4Set>();

    // Every stage asks in its long loops too, so a cancel never waits for a whole stage.
    const std::function<bool()> stop = [this] { return is_aborted(); };

    const auto loaded = decomposition_pipelines_detail::load (file, osc_number, stop);
    if (is_aborted())
        return set;
    if (! decomposition_pipelines_detail::is_analysable (loaded))
    {
        log ("Grain4Nmf: " + file.getFullPathName() + " cant be read as audio file.");
        return set;
    }

    FloatArray::Floats work = loaded.samples;
    DecompositionSteps::trim_silence (work);
    if (loaded.sample_rate != working_rate)
    {
        TheLog::log_static_msg (to_string (
            "Resampling to target sampling rate:", to_string_wo_space ("target_sr", "=", decomposition_pipelines_detail::fixed_10 (working_rate)),
            to_string_wo_space ("_org_sr", "=", decomposition_pipelines_detail::fixed_10 (loaded.sample_rate))));

        // Only what survives the cut to the longest length below is converted.
        const auto converted_length =
            SampleRateConverter::output_length (work.size(), loaded.sample_rate, working_rate);
        work = SampleRateConverter::convert (work, loaded.sample_rate, working_rate,
                                             int (std::min<juce::int64> (converted_length, longest)), stop);
        if (is_aborted())
            return set;
    }

    decomposition_pipelines_detail::fit_length (work, shortest, longest);
    const int length = work.size();

    set->sample_rate = working_rate;
    set->duration = length / working_rate;
    set->name = loaded.name;
    grains->sample_rate = working_rate;
    grains->duration = set->duration;
    grains->name = loaded.name;

    // Spectrum of the sample with zeros of two frames either side, so the first and last frames
    // see the sound's edges whole.
    STFTComputer stft (stft_order, stft_overlap);
    const int pad = 2 * stft.fft_size;
    FloatMatrix V;
    Array2D<float> phases;
    const auto spectrum = stft.perform_stft (FloatArray::pad_front_and_back (work, pad), stop);
    if (is_aborted())
        return set;
    DecompositionSteps::split_spectrum (spectrum, V, phases);
    const int bins = int (V.rows());
    const int frames = int (V.cols());

    FloatMatrix W (bins, decomposition_pipelines_detail::num_layers);
    FloatMatrix H (decomposition_pipelines_detail::num_layers, frames);
    if (! simple_nmf (W, H, V))
        return set;

    normalize_WH (W, H);
    sort_WH (W, H);
    const FloatMatrix WH = W * H;

    // Each layer's audio: the sample's spectrum through the layer's share of W·H, with the
    // sample's own phases.
    Array2D<float> masked;
    for (int k = 0; k < decomposition_pipelines_detail::num_layers; ++k)
    {
        report_progress (double (max_iterations + 2 * k) / double (max_iterations + 15));
        if (is_aborted())
            return set;

        grains->layers.add (DecompositionSteps::resynthesise_layer (stft, V, phases, W, H, WH, k, pad, length, masked));
    }

    set->grain_set = grains;
    grains->duration = grains->layers.getReference (0).size() / working_rate;

    // Pitch marks from the sample itself. The search closes with one mark a step past the last
    // full window, which can lie beyond the audio: it counts for the period, but the grain set
    // keeps only the marks inside its audio, so that it stays usable and is stored with the set.
    const auto marks = DecompositionSteps::find_pitch_marks (work, stop);
    if (is_aborted())
        return set;
    for (const int mark : marks)
        if (mark < length)
            grains->pitch_marks.add (mark);

    compute_clrs (set, W, set->sample_rate);

    for (int k = 0; k < decomposition_pipelines_detail::num_layers; ++k)
    {
        report_progress (double (max_iterations + 2 * k) / double (max_iterations + 8));
        auto envelope = std::make_shared<WtEnv>();
        envelope->values = DecompositionSteps::peak_envelope (grains->layers.getReference (k), env_points);
        set->envelopes[size_t (k)] = std::move (envelope);
    }

    const PsolaIndex index (marks, length);
    const double tau = index.median_period;
    log ("Median-tau:" + juce::String (tau));

    double f = working_rate / tau;
    if (tau < 2040.0)
    {
        f = DecompositionSteps::fold_into_octave (f);
        log ("Estimated pitch based on detected median cycle length and with octave adjustment:" + juce::String (f));

        // The marks step over whole samples, and above 689 Hz over several cycles at once, which
        // can give a third or a fifth of the pitch: the period estimate decides where it has one.
        const double estimate = PitchEstimation::find_pitch_in_hz (work, working_rate);
        if (estimate > 0.0)
        {
            f = DecompositionSteps::fold_into_octave (estimate);
            log ("Estimated pitch from the period of the sample with octave adjustment:" + juce::String (f));
        }
    }
    else
    {
        // About 2048 samples a cycle: a single-cycle wavetable, whose pitch stays as it is.
        log ("Detected wavetable - skipped octave adjustment, pitch estimate:" + juce::String (f));
    }

    set->pitch = f;
    grains->pitch = f;
    return set;
}

//==============================================================================
std::shared_ptr<NMFSet> Decomposer::create_decomposition_v1 (juce::File file, int osc_number) const
{
    constexpr double fallback_pitch = 260.81;

    auto set = std::make_shared<NMFSet> (false);

    const std::function<bool()> stop = [this] { return is_aborted(); };

    const auto loaded = decomposition_pipelines_detail::load (file, osc_number, stop);
    if (is_aborted())
        return set;
    if (! decomposition_pipelines_detail::is_analysable (loaded))
    {
        log ("Re-synthesizer: " + file.getFullPathName() + " cant be read as audio file.");
        return set;
    }

    // Resampled so that one period of the estimated pitch spans a power of two of samples: the
    // frames then hold whole periods and the harmonics fall on bins.
    FloatArray::Floats work = loaded.samples;
    DecompositionSteps::trim_silence (work);
    double rate = loaded.sample_rate;
    int harmonic_spacing = 0; // rows between the harmonics of the resampled frames
    {
        const double estimate = PitchEstimation::estimate_pitch_in_hz (work, rate);
        const double f0 = estimate > 0.0 ? estimate : fallback_pitch;

        if (f0 >= 20.0)
        {
            juce::int64 m = 2;
            while (double (m) * f0 < rate && m < (juce::int64 (1) << 40))
                m *= 2;

            const double new_rate = double (m) * f0;
            const double r = new_rate / rate;
            const double new_length = std::ceil (double (work.size()) * r);

            TheLog::log_static_msg (to_string (
                "Resampling to adjust to framesize:", to_string_wo_space ("freq_mul", "=", m),
                to_string_wo_space ("pitch", "=", decomposition_pipelines_detail::fixed_10 (f0)), to_string_wo_space ("old_sr", "=", decomposition_pipelines_detail::fixed_10 (rate)),
                to_string_wo_space ("new_sr", "=", decomposition_pipelines_detail::fixed_10 (new_rate)),
                to_string_wo_space ("old_size", "=", work.size()),
                to_string_wo_space ("new_size", "=", juce::int64 (new_length))));

            // Only what survives the cut to `max_length` below is computed.
            work = DecompositionSteps::lagrange_resample (work, r, int (std::min (new_length, double (max_length))));
            rate = new_rate;
            if (m <= frame_size)
                harmonic_spacing = int (frame_size / m);
        }
    }

    if (is_aborted())
        return set;

    decomposition_pipelines_detail::fit_length (work, min_length, max_length);
    DecompositionSteps::fade_out_last_loud (work, fade_threshold, fade_length);
    const int length = work.size();

    set->sample_rate = rate;
    {
        double f = PitchEstimation::estimate_pitch_in_hz (work, rate);
        if (! (f > 0.0))
            f = fallback_pitch;
        f = DecompositionSteps::fold_into_octave (f);
        set->pitch = f;
        set->duration = length / rate;
        set->name = loaded.name;
        log ("Re-synthesizer: estimated pitch: " + juce::String (f));
    }

    // Frames from the first to the last audible sample.
    int first = length;
    int last = -1;
    for (int i = 0; i < length; ++i)
    {
        if (std::abs (work.getUnchecked (i)) > 1e-6f)
        {
            if (first == length)
                first = i;
            last = i;
        }
    }

    const bool audible = first < last;
    const int start = audible ? first : 0;
    const int end = (audible ? last : length) - frame_size;
    const auto positions = DecompositionSteps::frame_positions (start, end, frame_hop, min_frames, frame_warp);
    if (positions.size() <= 1)
        log ("Re-synthesizer: " + file.getFullPathName() + " cant create frames for analysis.");

    // Periodic frames without a window: the last 32 samples fade into a copy of the first 32,
    // so the frame's end meets its start.
    const int bins = frame_size / 2;
    const int frames = positions.size();
    FloatMatrix V (bins, frames);
    {
        juce::dsp::FFT fft (juce::roundToInt (std::log2 (frame_size)));
        FloatArray::Floats buffer;
        buffer.insertMultiple (0, 0.0f, 2 * frame_size);
        float* frame = buffer.getRawDataPointer();
        constexpr int seam = 32;

        for (int g = 0; g < frames; ++g)
        {
            if (g % 256 == 0 && is_aborted())
                return set;

            std::fill (frame, frame + 2 * frame_size, 0.0f);
            const int from = positions[g];
            const int count = std::max (0, std::min (frame_size, length - from));
            std::copy_n (work.getRawDataPointer() + from, count, frame);

            for (int d = 0; d < seam; ++d)
            {
                const int i = frame_size - seam + d;
                frame[i] = frame[i] + (frame[d] - frame[i]) * float (d) / float (seam - 1);
            }

            fft.performRealOnlyForwardTransform (frame, true);
            for (int b = 0; b < bins; ++b)
                V (b, g) = std::hypot (frame[2 * b], frame[2 * b + 1]);
        }
    }

    FloatMatrix W (bins, decomposition_pipelines_detail::num_layers);
    FloatMatrix H (decomposition_pipelines_detail::num_layers, frames);
    if (! simple_nmf (W, H, V))
        return set;

    normalize_WH (W, H);

    // Layer spectra thinned to their peaks, each peak gathering its neighbour's energy.
    const int cleared = DecompositionSteps::clear_below_threshold (W, slot_threshold);
    TheLog::log_static_msg (to_string ("Nullified", cleared, "freq slots (thresh=", slot_threshold, ")"));
    DecompositionSteps::keep_peaks (W);

    if (W.rows() >= 2)
    {
        const int moves = DecompositionSteps::deraspify (W);
        TheLog::log_static_msg (to_string ("De-raspyfier adjusted", moves, "many atoms"));
    }

    DecompositionSteps::keep_harmonic_rows (W, harmonic_spacing);
    sort_WH (W, H);

    // The strongest peak of all layer spectra, above bin 0, refines the estimate when it lies
    // within a semitone of it (octaves aside): a weak fundamental loses to its partials there,
    // so a peak elsewhere is a partial, not the pitch.
    {
        float strongest = 0.0f;
        int peak_row = -1;
        for (Eigen::Index k = 0; k < W.cols(); ++k)
        {
            for (Eigen::Index b = 1; b < W.rows(); ++b)
            {
                if (W (b, k) > strongest)
                {
                    strongest = W (b, k);
                    peak_row = int (b);
                }
            }
        }

        if (peak_row > 0)
        {
            const double f = DecompositionSteps::fold_into_octave (double (peak_row) / frame_size * set->sample_rate);
            log ("freq estimation: f0=" + juce::String (set->pitch) + "    adjusted_f0=" + juce::String (f));
            if (DecompositionSteps::agrees_within_a_semitone (f, set->pitch))
                set->pitch = f;
        }
    }

    compute_clrs (set, W, set->sample_rate);
    TheLog::log_static_msg (to_string ("Decomposer: frames=", frames));

    const auto table = DecompositionSteps::make_position_table (positions, first, last);
    for (int k = 0; k < decomposition_pipelines_detail::num_layers; ++k)
    {
        report_progress (double (max_iterations + 2 * k) / double (max_iterations + 8));
        auto envelope = std::make_shared<WtEnv>();
        envelope->values = DecompositionSteps::envelope_from_activations (table, H, k, length, env_points);
        set->envelopes[size_t (k)] = std::move (envelope);
    }

    return set;
}

} // namespace tlvn
