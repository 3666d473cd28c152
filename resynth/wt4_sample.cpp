#include "resynth/wt4_sample.h"

#include "core/release_pool.h"
#include "resynth/spectral_analysis.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace tlvn
{

Wt4Env::Wt4Env (int num_frames)
    : frames (std::make_unique<Frame4[]> ((size_t)std::max (0, num_frames) + 1))
    , allocated_frames (std::max (0, num_frames) + 1)
    , frame_count (std::max (0, num_frames))
{
}

Wt4Sample::Wt4Sample (std::shared_ptr<NMFSet> set, int)
{
    // A set with missing or mismatched parts would leave the tables without their spectra.
    if (set != nullptr && set->is_valid())
    {
        _set_from (*set);
        return;
    }

    NMFSet placeholder (true);
    _set_from (placeholder);
}

void Wt4Sample::_set_from (NMFSet& set, int)
{
    sample_rate = set.sample_rate;
    pitch = set.pitch > 0.0 ? set.pitch : fallback_pitch; // also for NaN
    duration = set.duration;
    name = set.name;

    // Held while building, so the many objects registered below share one pool.
    juce::SharedResourcePointer<ReleasePool> pool;

    _build_envelopes (set);
    _build_wavetables (set);
    _even_out_wavetable_level();
    _build_grain_source (set);

    // The octave the played part sounds in over the stored pitch: the grains' cycle, or the bin
    // of the tables' lowest partial over the bin the stored pitch falls on (a table of 2N
    // samples plays bin b at b·rate/2N when read at the stored pitch).
    double octaves = 0.0;
    if (grain_source != nullptr && grain_source->has_tables())
    {
        if (grain_source->cycle > 0.0 && grain_source->pitch > 0.0)
            octaves = std::log2 (grain_source->sample_rate / grain_source->pitch / grain_source->cycle);
    }
    else if (wavetables != nullptr && ! wavetables->mips.isEmpty() && _lowest_partial > 0 && sample_rate > 0.0)
    {
        const double pitch_bin = pitch * wavetables->mips.getFirst()->transform_size / sample_rate;
        if (pitch_bin > 0.0)
            octaves = std::log2 ((double)_lowest_partial / pitch_bin);
    }
    sounding_octave = std::isfinite (octaves) ? (int)std::lround (std::clamp (octaves, -16.0, 16.0)) : 0;
}

void Wt4Sample::_build_envelopes (const NMFSet& set)
{
    const int n = set.envelopes[0] != nullptr ? set.envelopes[0]->values.size() : 0;
    auto env = std::make_shared<Wt4Env> (n);

    for (int k = 0; k < 4; ++k)
    {
        const auto& layer = set.envelopes[(size_t)k];
        if (layer == nullptr || layer->values.isEmpty())
            continue; // its lane stays 0, guard frame included

        const int count = std::min (layer->values.size(), n);
        for (int t = 0; t < count; ++t)
            env->frames[(size_t)t].lane[k] = layer->values.getUnchecked (t);
        env->frames[(size_t)n].lane[k] = layer->values.getLast();
    }

    envelopes = std::move (env);
}

void Wt4Sample::_build_wavetables (NMFSet& set)
{
    auto mips = std::make_shared<Wt4MipSet>();

    // Layers without a single partial (the placeholder's) would only give silent tables: the
    // sets then have no levels, which players treat as silence without reading anything.
    const bool silent = std::all_of (set.spectra.begin(), set.spectra.end(),
                                     [] (const auto& spectrum) { return spectrum->partials.isEmpty(); });

    // Every detail set ends its levels where the full spectrum's lowest partial would be lost:
    // the player reads two sets at one level, and a set thinned to its strongest partials (a
    // glockenspiel's eighth harmonic) would otherwise stop at a level that lets them fold.
    int lowest = -1;
    for (const float detail : detail_table)
    {
        if (silent)
        {
            mips->add (std::make_shared<Wt4Mip> (set.spectra[0]->size));
            continue;
        }

        std::array<Wt4Mip::Spectrum, 4> spectra;
        for (size_t k = 0; k < 4; ++k)
            spectra[k] = set.spectra[k]->create_spec_with_strongest_mags (detail);

        if (lowest < 0)
            lowest = Wt4Mip::lowest_partial (spectra, Wt4Mip (spectra[0].size()).base_harmonics);
        mips->add (Wt4Mip::create (spectra, lowest));
    }
    _lowest_partial = std::max (lowest, 0);

    wavetables = std::move (mips);
}

void Wt4Sample::_even_out_wavetable_level()
{
    if (envelopes == nullptr || wavetables == nullptr || wavetables->mips.isEmpty()
        || wavetables->mips.getFirst()->levels.isEmpty())
        return;

    // The full-detail tables of the first level, mixed by a frame's four envelope values, are
    // what the frame sounds like: its mean square is e·G·e with G the tables' Gram matrix.
    const Wt4& table = *wavetables->mips.getFirst()->levels.getFirst();
    if (table.length <= 0)
        return;
    double gram[4][4] = {};
    for (int i = 0; i < table.length; ++i)
        for (int k = 0; k < 4; ++k)
            for (int l = 0; l < 4; ++l)
                gram[k][l] += (double)table.samples[(size_t)i].lane[k] * table.samples[(size_t)i].lane[l];

    auto& env = *envelopes;
    std::vector<double> levels ((size_t)env.frame_count, 0.0);
    double total = 0.0;
    for (int t = 0; t < env.frame_count; ++t)
    {
        const auto& e = env.frames[(size_t)t].lane;
        double square = 0.0;
        for (int k = 0; k < 4; ++k)
            for (int l = 0; l < 4; ++l)
                square += (double)e[k] * e[l] * gram[k][l];
        square = std::max (0.0, square / table.length);
        levels[(size_t)t] = std::sqrt (square);
        total += square;
    }
    if (! (total > 0.0) || ! std::isfinite (total))
        return;

    // As for the grains: every frame towards the sample's mean level, by at most the boost and
    // the cut, then raised by the makeup the voice's fixed gains take away again.
    const double mean = std::sqrt (total / env.frame_count);
    const double makeup = juce::Decibels::decibelsToGain (Grain4Src::makeup_db);
    const double boost = juce::Decibels::decibelsToGain (Grain4Src::max_level_boost_db);
    const double cut = juce::Decibels::decibelsToGain (-Grain4Src::max_level_cut_db);
    for (int t = 0; t < env.frame_count; ++t)
    {
        const double level = levels[(size_t)t];
        const auto gain = (float)(makeup * (level > 0.0 ? std::clamp (mean / level, cut, boost) : boost));
        for (auto& value : env.frames[(size_t)t].lane)
            value *= gain;
    }
    if (env.frame_count > 0)
        env.frames[(size_t)env.frame_count] = env.frames[(size_t)env.frame_count - 1];
}

void Wt4Sample::_build_grain_source (NMFSet& set)
{
    if (set.grain_set == nullptr)
    {
        grain_source = nullptr;
        return;
    }

    // A working copy through the stored form: only what would be stored is played.
    Grain4Set copy (set.grain_set->as_var());
    auto src = std::make_shared<Grain4Src>();

    if (copy.is_usable())
    {
        src->sample_rate = copy.sample_rate;
        src->pitch = copy.pitch;
        src->duration = copy.duration;
        src->name = copy.name;
        FloatArray::Floats sum = copy.layers.getReference (0);
        for (int k = 1; k < 4; ++k)
            for (int i = 0; i < sum.size(); ++i)
                sum.getReference (i) += copy.layers.getReference (k)[i];
        src->psola_index = std::make_shared<PsolaIndex> (Grain4Src::marks_from_onset (copy.pitch_marks, sum),
                                                         copy.layers.getReference (0).size());
        src->cycle = Grain4Src::cycle_of (sum, copy.sample_rate, copy.pitch);
        double energy = 0.0;
        for (const float x : sum)
            energy += (double)x * x;
        const float mean_level = sum.isEmpty() ? 0.0f : (float)std::sqrt (energy / sum.size());
        Grain4Src::even_out_level (copy.layers, mean_level);

        // The makeup on top of the evening out: within its bounds a stretch reaches the mean
        // level itself, however much of the boost the makeup would otherwise have taken.
        const float makeup = juce::Decibels::decibelsToGain (Grain4Src::makeup_db);
        for (auto& layer : copy.layers)
            juce::FloatVectorOperations::multiply (layer.getRawDataPointer(), makeup, layer.size());

        src->pv_source = std::make_shared<Pv4Src> (copy.layers, src->cycle);
        src->grain_tables.resize (num_detail_sets);
        STFTComputer stft (11, 2);

        for (int k = 0; k < 4; ++k)
        {
            for (int d = 0; d < num_detail_sets; ++d)
            {
                FloatArray::Floats audio;

                if (d == 0)
                {
                    audio = copy.layers.getReference (k);
                }
                else
                {
                    // Filtered from the previous set's full-band copy, keeping only the bins of the
                    // partials this set's detail keeps.
                    const auto& previous = *src->grain_tables.getReference (d - 1)[k]->tables.getFirst();
                    const auto kept = set.spectra[(size_t)k]->create_spec_with_strongest_mags (detail_table[(size_t)d]);

                    FloatArray::Floats gains;
                    gains.insertMultiple (0, 0.0f, std::min (stft.num_bins, 1024));
                    for (int b = 0; b < std::min (gains.size(), kept.size()); ++b)
                        if (std::abs (kept.getReference (b)) > 0.0f)
                            gains.set (b, 1.0f);

                    audio = stft.filter_bins (previous.samples, gains);
                }

                src->grain_tables.getReference (d).add (std::make_shared<MultiMonoSample> (
                    audio, copy.sample_rate, copy.pitch, Grain4Src::num_copies, true));
            }
        }

        // The players hold these by shared pointer on the audio thread; the pool makes sure the
        // last of those references is never dropped there, even after the sample is gone.
        ReleasePool::add_to_global (src->pv_source);
        for (const auto& layer : src->pv_source->layers)
            ReleasePool::add_to_global (layer);
        ReleasePool::add_to_global (src->psola_index);
        for (const auto& detail_set : src->grain_tables)
            for (const auto& copies : detail_set)
                ReleasePool::add_to_global (copies->tables.getFirst());
    }

    grain_source = std::move (src);
}

void Grain4Src::even_out_level (juce::Array<FloatArray::Floats>& layers, float level)
{
    if (layers.isEmpty() || ! (level > 0.0f))
        return;
    const int length = layers.getReference (0).size();
    for (const auto& layer : layers)
        if (layer.size() != length)
            return;

    // The sum's energy over windows of 1024 samples every 256, from a running sum.
    constexpr int hop = 256;
    constexpr int half_window = 512;
    std::vector<double> energy ((size_t)length + 1, 0.0);
    for (int i = 0; i < length; ++i)
    {
        float x = 0.0f;
        for (const auto& layer : layers)
            x += layer[i];
        energy[(size_t)i + 1] = energy[(size_t)i] + (double)x * x;
    }
    if (! (energy.back() > 0.0))
        return;

    const float boost = juce::Decibels::decibelsToGain (max_level_boost_db);
    const float cut = juce::Decibels::decibelsToGain (-max_level_cut_db);
    std::vector<float> gains;
    for (int centre = 0; centre < length + hop; centre += hop)
    {
        const int from = std::clamp (centre - half_window, 0, length);
        const int to = std::clamp (centre + half_window, 0, length);
        const double rms = to > from ? std::sqrt ((energy[(size_t)to] - energy[(size_t)from]) / (to - from)) : 0.0;
        gains.push_back (rms > 0.0 ? std::clamp ((float)(level / rms), cut, boost) : boost);
    }

    for (auto& layer : layers)
    {
        float* x = layer.getRawDataPointer();
        for (int i = 0; i < length; ++i)
        {
            const int j = i / hop;
            const float t = (float)(i - j * hop) / (float)hop;
            x[i] *= gains[(size_t)j] + (gains[(size_t)j + 1] - gains[(size_t)j]) * t;
        }
    }
}

FloatArray::Ints Grain4Src::marks_from_onset (const FloatArray::Ints& marks, const FloatArray::Floats& audio)
{
    float peak = 0.0f;
    for (const float x : audio)
        peak = std::max (peak, std::abs (x));
    if (! (peak > 0.0f))
        return marks;

    const float threshold = peak * juce::Decibels::decibelsToGain (onset_db);
    int onset = 0;
    while (onset < audio.size() && std::abs (audio.getUnchecked (onset)) < threshold)
        ++onset;

    int first = 0;
    while (first + 1 < marks.size() && marks.getUnchecked (first + 1) <= onset)
        ++first;
    if (first == 0 || marks.size() - first < 3)
        return marks;

    FloatArray::Ints kept;
    kept.addArray (marks, first, marks.size() - first);
    return kept;
}

double Grain4Src::cycle_of (const FloatArray::Floats& audio, double rate, double pitch)
{
    if (! (rate > 0.0 && pitch > 0.0 && std::isfinite (rate / pitch)))
        return 0.0;
    const double stored = rate / pitch;
    const double heard = PitchEstimation::find_pitch_in_hz (audio, rate);
    if (! (heard > 0.0))
        return stored;
    return stored * std::exp2 (std::round (std::log2 (rate / heard / stored)));
}

} // namespace tlvn
