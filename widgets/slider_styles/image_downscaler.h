#pragma once

#include <juce_graphics/juce_graphics.h>

#include <vector>

namespace tlvn
{

/** High-quality scaling of a picture to an exact size, for styles that show a picture fitted to
    their slider. Each axis that shrinks by more than `area_ratio` is first averaged by area down
    to three times its target size (cheap, and it takes out most of the detail a target pixel
    cannot show), then every axis is resampled with a Lanczos window of three lobes, stretched by
    what remains of the reduction so that it filters as well as it interpolates. Edges mirror
    about their outermost pixel, which keeps fine patterns from darkening or brightening the
    border. Works on premultiplied pixels, so transparent edges do not darken either.

    Pure and thread-safe; allocates its working rows per call, so it belongs where the size or
    the picture changes, never in every paint. */
class ImageDownscaler
{
public:
    /** Targets wider or higher than this, or with more pixels than `max_pixels`, are refused:
        no slider is that large, and a broken layout must not make the editor allocate for it. */
    static constexpr int max_side = 4096;
    static constexpr juce::int64 max_pixels = juce::int64 (1) << 22;

    /** Axes that shrink by more than this get the area stage first. */
    static constexpr double area_ratio = 6.0;

    /** The source scaled to exactly width × height, as an ARGB image with 8-bit channels (any
        other source format is converted first). A null image for a null source and for a
        target size below 1 or beyond the limits. Smaller sources are enlarged by the same
        filter. */
    static juce::Image downscale (const juce::Image& source, int width, int height);

    /** One resampling stage of one axis: per target pixel, the first source pixel it weighs,
        how many, and where its weights start in `weights`. */
    struct AxisPlan
    {
        int source_size = 0;
        std::vector<int> first;
        std::vector<int> count;
        std::vector<int> offset;
        std::vector<float> weights;

        int target_size() const { return (int)first.size(); }
    };

    /** Exact area averaging: target pixel j covers source pixels [j·r, (j + 1)·r) with
        r = source / target, partly covered pixels by their share. */
    static AxisPlan plan_area (int source_size, int target_size);

    /** The three-lobe Lanczos window, stretched by max(1, source / target); taps beyond the
        ends mirror about the outermost pixel. Each target pixel's weights sum to 1. */
    static AxisPlan plan_lanczos (int source_size, int target_size);

    /** sinc(x)·sinc(x/3), 0 from |x| = 3 on. */
    static double lanczos3 (double x);
};

} // namespace tlvn
