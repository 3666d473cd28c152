#include "resynth/timbre_color.h"

#include "BinaryData.h"
#include "core/string_utils.h"
#include "core/the_log.h"
#include "core/to_string.h"
#include "resynth/decomposer.h"
#include "resynth/nmf_set.h"

#include <algorithm>
#include <cmath>
#include <mutex>

namespace tlvn
{

std::shared_ptr<HueList> TimbreColor::_hue_list = std::make_shared<HueList>();

namespace timbre_color_detail
{
namespace
{
std::mutex& hue_list_lock()
{
    static std::mutex lock;
    return lock;
}

/** Ascending, with NaN after every number, so that a damaged spectrum cannot break the sort. */
bool nan_last_less (float a, float b)
{
    return a < b || (std::isnan (b) && ! std::isnan (a));
}
} // namespace
} // namespace timbre_color_detail

bool HueList::read_from (const void* data, size_t size)
{
    prototypes.clear();
    hues.clear();

    if (data == nullptr || size < 8)
        return false;

    juce::MemoryInputStream in (data, size, false);
    const int n = in.readInt();
    const int d = in.readInt();

    // Counts first, so a damaged header cannot claim more than the data holds.
    const juce::int64 record_bytes = (juce::int64 (d) + 1) * 4;
    if (n <= 0 || d <= 0 || juce::int64 (n) > (juce::int64 (size) - 8) / record_bytes)
        return false;

    prototypes.resize (n);
    hues.resize (n);
    for (int i = 0; i < n; ++i)
    {
        auto& profile = prototypes.getReference (i);
        profile.ensureStorageAllocated (d);
        for (int j = 0; j < d; ++j)
            profile.add (in.readFloat());
        hues.set (i, in.readFloat());
    }
    return true;
}

std::shared_ptr<const HueList> TimbreColor::get_hue_list()
{
    // Two jobs may ask first at the same time; only one reads, and a published table is never
    // changed afterwards, only replaced.
    const std::lock_guard<std::mutex> guard (timbre_color_detail::hue_list_lock());

    if (_hue_list->hues.isEmpty())
    {
        auto list = std::make_shared<HueList>();
        int size = 0;
        const char* data = BinaryData::getNamedResource ("timbre_prototypes_bin", size);
        list->read_from (data, size_t (std::max (0, size)));
        TheLog::log_static_msg ("Read binary with " + juce::String (list->hues.size()) + " prototypes.");
        if (! list->hues.isEmpty())
            _hue_list = list;
    }

    return _hue_list;
}

juce::Colour TimbreColor::create_clr_from_mag (const juce::Array<float>& mags, double sample_rate)
{
    return create_clr_from_mag (mags, sample_rate, *get_hue_list());
}

juce::Colour TimbreColor::create_clr_from_mag (const juce::Array<float>& mags, double sample_rate, const HueList& list)
{
    const int n = mags.size();
    const float* m = mags.getRawDataPointer();
    const float half_rate = float (sample_rate / 2.0);
    const auto bin_frequency = [half_rate, n] (int k) { return float (k) * half_rate / float (n); };

    // Band profile: the mel scale up to 22050 Hz cut into 20 bands, the loudest bin of each.
    FloatArray::Floats bands;
    bands.insertMultiple (0, 0.0f, num_bands);
    for (int k = 0; k < n; ++k)
    {
        const float f = bin_frequency (k);
        if (f > 22050.0f)
            break;
        const float position = 13.228533f * std::log10 (f * (1.0f / 700.0f) + 1.0f);
        const int band = position >= 0.0f ? std::min (int (position), num_bands - 1) : 0;
        bands.set (band, std::max (bands[band], m[k]));
    }
    FloatArray::normalize (bands);

    // Hue: the two nearest prototypes, each weighted by the other's distance, averaged on the
    // colour circle so that hues either side of red meet at red.
    float hue = 0.0f;
    const int num_prototypes = std::min (list.hues.size(), list.prototypes.size());
    if (num_prototypes == 0)
    {
        TheLog::log_static_error ("Could not create hue list");
        juce::Random random;
        random.setSeedRandomly();
        hue = random.nextFloat();
    }
    else
    {
        FloatArray::Floats distances;
        distances.ensureStorageAllocated (num_prototypes);
        for (int i = 0; i < num_prototypes; ++i)
        {
            const auto& prototype = list.prototypes.getReference (i);
            float sum = 0.0f;
            for (int j = 0; j < num_bands; ++j)
            {
                const float diff = bands[j] - prototype[j];
                sum += diff * diff;
            }
            distances.add (std::sqrt (sum));
        }

        const auto nearest = FloatArray::get_sorted_idx (distances);
        const int i0 = nearest[0];
        const int i1 = nearest.size() > 1 ? nearest[1] : 0;
        const double a0 = juce::MathConstants<double>::twoPi * list.hues[i0];
        const double a1 = juce::MathConstants<double>::twoPi * list.hues[i1];
        const double x = distances[i1] * std::cos (a0) + distances[i0] * std::cos (a1);
        const double y = distances[i1] * std::sin (a0) + distances[i0] * std::sin (a1);

        // Both nearest at distance 0 weigh nothing: the angle is 0, whatever the signs of the
        // zeros would make of it.
        double angle = x == 0.0 && y == 0.0 ? 0.0 : std::atan2 (y, x);
        if (angle < 0.0)
            angle += juce::MathConstants<double>::twoPi;
        hue = float (angle / juce::MathConstants<double>::twoPi);
        // A hair below a full turn rounds to 1 in float: that is red, as 0 is.
        if (hue >= 1.0f)
            hue = 0.0f;
    }

    // Saturation: the quietest 97 % of the bins against the loudest 3 %; the noisier, the greyer.
    FloatArray::Floats sorted (mags);
    std::sort (sorted.begin(), sorted.end(), timbre_color_detail::nan_last_less);
    const int quiet_count = int (0.97f * float (n));
    float quiet_sum = 0.0f;
    float loud_sum = 0.0f;
    for (int k = 0; k < n; ++k)
        (k < quiet_count ? quiet_sum : loud_sum) += sorted[k];

    const float ratio = 4.1237111f * quiet_sum / (33.333366f * loud_sum + 1e-14f);
    const float r = ratio < 0.0f ? 0.0f : std::min (ratio, 1.0f);
    const float t = std::log (1.0f + 30.0f * r) / std::log (1.0f + 30.0f);
    const float sat = std::min (std::pow (1.0f - t, 4.0f), 1.0f);

    // Brightness: the spectral centroid on a log scale, from about 55 Hz to 8 kHz at 44.1 kHz.
    const float nyq = float (std::min (sample_rate, 44100.0) / 2.0);
    float mag_sum = 0.0f;
    float freq_weighted_mag_sum = 0.0f;
    for (int k = 0; k < n; ++k)
    {
        mag_sum += m[k];
        freq_weighted_mag_sum += m[k] * bin_frequency (k);
    }

    const float centroid = freq_weighted_mag_sum / (mag_sum + 1e-11f);
    const float log_cent = std::log (centroid + 1e-11f) / std::log (nyq);
    float cent_01 = 2.0f * log_cent - 0.8f;
    cent_01 = cent_01 < 0.0f ? 0.0f : std::min (cent_01, 1.0f);

    float val = cent_01 >= 0.7f ? 1.0f : 0.5f - 0.5f * std::cos (cent_01 * 4.48799f);
    val = juce::jlimit (0.0f, 1.0f, val) * 0.9f;

    TheLog::log_static_msg (
        __merge ({ "Centroid 01:", to_string_wo_space ("centroid", "=", centroid),
                   to_string_wo_space ("log_cent", "=", log_cent), to_string_wo_space ("cent01", "=", cent_01),
                   to_string_wo_space ("freq_weighted_mag_sum", "=", freq_weighted_mag_sum),
                   to_string_wo_space ("mag_sum", "=", mag_sum) }));
    TheLog::log_static_msg (
        __merge ({ "Colour:", to_string_wo_space ("hue", "=", hue), to_string_wo_space ("sat", "=", sat),
                   to_string_wo_space ("val", "=", val), to_string_wo_space ("cent_01", "=", cent_01) }));

    return juce::Colour (hue, sat, std::max (val, 0.4f), juce::uint8 (255));
}

void Decomposer::compute_clrs (const std::shared_ptr<NMFSet>& set, const FloatMatrix& W, double sample_rate)
{
    jassert (W.cols() >= 4);
    for (int k = 0; k < 4 && k < W.cols(); ++k)
    {
        const auto column = EigenHelper::get_col (W, k);
        auto spectrum = std::make_shared<WtSpec> (column, 0.0f, false);
        spectrum->colour = TimbreColor::create_clr_from_mag (column, sample_rate);
        set->spectra[size_t (k)] = std::move (spectrum);
    }
}

} // namespace tlvn
