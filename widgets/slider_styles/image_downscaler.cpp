#include "widgets/slider_styles/image_downscaler.h"

#include <algorithm>
#include <cmath>

namespace tlvn
{

double ImageDownscaler::lanczos3 (double x)
{
    x = std::abs (x);
    if (x < 1.0e-9)
        return 1.0;
    if (x >= 3.0)
        return 0.0;
    const double px = juce::MathConstants<double>::pi * x;
    return 3.0 * std::sin (px) * std::sin (px / 3.0) / (px * px);
}

namespace image_downscaler_detail
{
/** Index i folded into 0 .. n - 1 by mirroring about the first and the last pixel (…2 1 0 1 2…
    at the start), which keeps a pattern's parity across the edge. */
int mirrored (int i, int n)
{
    if (n <= 1)
        return 0;
    const int period = 2 * (n - 1);
    i %= period;
    if (i < 0)
        i += period;
    return i < n ? i : period - i;
}

/** Appends target pixel j's taps to the plan: `taps` holds weights for source pixels from
    `first` on; they are normalised to sum 1. */
void add_taps (ImageDownscaler::AxisPlan& plan, int first, const std::vector<double>& taps)
{
    double sum = 0.0;
    for (const double w : taps)
        sum += w;
    plan.first.push_back (first);
    plan.count.push_back ((int)taps.size());
    plan.offset.push_back ((int)plan.weights.size());
    for (const double w : taps)
        plan.weights.push_back ((float)(w / sum));
}

/** out[j] = Σ weights × in[first + t], over 4 interleaved channels. */
void apply (const ImageDownscaler::AxisPlan& plan, const float* in, float* out)
{
    for (int j = 0, n = plan.target_size(); j < n; ++j)
    {
        const float* w = plan.weights.data() + plan.offset[(size_t)j];
        const float* p = in + (size_t)plan.first[(size_t)j] * 4;
        float s0 = 0.0f, s1 = 0.0f, s2 = 0.0f, s3 = 0.0f;
        for (int t = 0, taps = plan.count[(size_t)j]; t < taps; ++t, p += 4)
        {
            s0 += w[t] * p[0];
            s1 += w[t] * p[1];
            s2 += w[t] * p[2];
            s3 += w[t] * p[3];
        }
        float* o = out + (size_t)j * 4;
        o[0] = s0;
        o[1] = s1;
        o[2] = s2;
        o[3] = s3;
    }
}

/** rows[i] added to acc with weight w, `n` floats. */
void add_scaled (float* acc, const float* row, float w, int n)
{
    for (int i = 0; i < n; ++i)
        acc[i] += w * row[i];
}

juce::uint8 to_byte (float v)
{
    return (juce::uint8)juce::jlimit (0, 255, (int)std::lround (v));
}
} // namespace image_downscaler_detail

ImageDownscaler::AxisPlan ImageDownscaler::plan_area (int source_size, int target_size)
{
    AxisPlan plan;
    plan.source_size = source_size;
    const double r = (double)source_size / (double)target_size;
    std::vector<double> taps;
    for (int j = 0; j < target_size; ++j)
    {
        const double lo = j * r;
        const double hi = j == target_size - 1 ? (double)source_size : (j + 1) * r;
        const int first = juce::jlimit (0, source_size - 1, (int)std::floor (lo));
        const int last = juce::jlimit (first, source_size - 1, (int)std::ceil (hi) - 1);
        taps.assign ((size_t)(last - first + 1), 0.0);
        for (int i = first; i <= last; ++i)
            taps[(size_t)(i - first)] = juce::jmax (0.0, juce::jmin (hi, (double)i + 1.0) - juce::jmax (lo, (double)i));
        image_downscaler_detail::add_taps (plan, first, taps);
    }
    return plan;
}

ImageDownscaler::AxisPlan ImageDownscaler::plan_lanczos (int source_size, int target_size)
{
    AxisPlan plan;
    plan.source_size = source_size;
    const double ratio = (double)source_size / (double)target_size;
    const double stretch = juce::jmax (1.0, ratio);
    const double support = 3.0 * stretch;
    std::vector<double> taps;
    for (int j = 0; j < target_size; ++j)
    {
        // The target pixel's centre in source pixels (source pixel i's centre sits at i).
        const double centre = ((double)j + 0.5) * ratio - 0.5;
        const int lo = (int)std::floor (centre - support) + 1;
        const int hi = (int)std::ceil (centre + support) - 1;

        int first = source_size, last = -1;
        for (int i = lo; i <= hi; ++i)
        {
            const int m = image_downscaler_detail::mirrored (i, source_size);
            first = juce::jmin (first, m);
            last = juce::jmax (last, m);
        }
        taps.assign ((size_t)(last - first + 1), 0.0);
        double sum = 0.0;
        for (int i = lo; i <= hi; ++i)
        {
            const double w = lanczos3 (((double)i - centre) / stretch);
            taps[(size_t)(image_downscaler_detail::mirrored (i, source_size) - first)] += w;
            sum += w;
        }
        if (std::abs (sum) < 1.0e-9)
        {
            // Not reachable with a window this wide; the nearest pixel keeps the plan sound.
            std::fill (taps.begin(), taps.end(), 0.0);
            taps[(size_t)(juce::jlimit (first, last, (int)std::lround (centre)) - first)] = 1.0;
        }
        image_downscaler_detail::add_taps (plan, first, taps);
    }
    return plan;
}

juce::Image ImageDownscaler::downscale (const juce::Image& source, int width, int height)
{
    using namespace image_downscaler_detail;

    if (! source.isValid() || width < 1 || height < 1 || width > max_side || height > max_side
        || (juce::int64)width * height > max_pixels)
        return {};

    const juce::Image argb =
        source.getFormat() == juce::Image::ARGB ? source : source.convertedToFormat (juce::Image::ARGB);
    const int src_w = argb.getWidth();
    const int src_h = argb.getHeight();
    const juce::Image::BitmapData in (argb, juce::Image::BitmapData::readOnly);

    // Per axis: the optional area stage to three times the target, then the window.
    const bool area_x = src_w > area_ratio * width;
    const bool area_y = src_h > area_ratio * height;
    const int mid_w = area_x ? 3 * width : src_w;
    const int mid_h = area_y ? 3 * height : src_h;
    const AxisPlan area_across = area_x ? plan_area (src_w, mid_w) : AxisPlan();
    const AxisPlan area_down = area_y ? plan_area (src_h, mid_h) : AxisPlan();
    const AxisPlan window_across = plan_lanczos (mid_w, width);
    const AxisPlan window_down = plan_lanczos (mid_h, height);

    // Across: one source row to `width` pixels, as floats.
    std::vector<float> source_row ((size_t)src_w * 4);
    std::vector<float> mid_row ((size_t)mid_w * 4);
    const auto filter_row = [&] (int y, float* out)
    {
        const auto* line = in.getLinePointer (y);
        for (int x = 0; x < src_w; ++x)
            for (int c = 0; c < 4; ++c)
                source_row[(size_t)x * 4 + (size_t)c] = line[(size_t)x * (size_t)in.pixelStride + (size_t)c];
        if (area_x)
        {
            apply (area_across, source_row.data(), mid_row.data());
            apply (window_across, mid_row.data(), out);
        }
        else
        {
            apply (window_across, source_row.data(), out);
        }
    };

    // Down, first stage: the rows of the middle size, each `width` pixels. A source row may
    // feed two neighbouring middle rows; the last one filtered is kept for that.
    const size_t row_floats = (size_t)width * 4;
    std::vector<float> middle ((size_t)mid_h * row_floats, 0.0f);
    std::vector<float> filtered (row_floats);
    int filtered_y = -1;
    for (int m = 0; m < mid_h; ++m)
    {
        float* target = middle.data() + (size_t)m * row_floats;
        if (! area_y)
        {
            filter_row (m, target);
            continue;
        }
        const float* w = area_down.weights.data() + area_down.offset[(size_t)m];
        for (int t = 0; t < area_down.count[(size_t)m]; ++t)
        {
            const int y = area_down.first[(size_t)m] + t;
            if (y != filtered_y)
            {
                filter_row (y, filtered.data());
                filtered_y = y;
            }
            add_scaled (target, filtered.data(), w[t], (int)row_floats);
        }
    }

    // Down, the window; then bytes, each colour kept within its alpha as premultiplied pixels
    // must be.
    juce::Image result (juce::Image::ARGB, width, height, false);
    const juce::Image::BitmapData out (result, juce::Image::BitmapData::writeOnly);
    std::vector<float> acc (row_floats);
    const int a = juce::PixelARGB::indexA;
    for (int y = 0; y < height; ++y)
    {
        std::fill (acc.begin(), acc.end(), 0.0f);
        const float* w = window_down.weights.data() + window_down.offset[(size_t)y];
        for (int t = 0; t < window_down.count[(size_t)y]; ++t)
            add_scaled (acc.data(), middle.data() + (size_t)(window_down.first[(size_t)y] + t) * row_floats, w[t],
                        (int)row_floats);

        auto* line = out.getLinePointer (y);
        for (int x = 0; x < width; ++x)
        {
            auto* p = line + (size_t)x * (size_t)out.pixelStride;
            const float* s = acc.data() + (size_t)x * 4;
            const auto alpha = to_byte (s[a]);
            for (int c = 0; c < 4; ++c)
                p[c] = c == a ? alpha : juce::jmin (alpha, to_byte (s[c]));
        }
    }
    return result;
}

} // namespace tlvn
