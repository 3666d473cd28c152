/*
 * Works out where two picture bars draw their parts and keeps a ready-scaled picture for one of
 * them. The free functions hold no state: bounds, a value and keys go in, and rectangles, a
 * transform or an opacity come out, with value 1 at the top because y grows downwards.
 * ScaledPicture does hold state: set_source_name only marks the source as changed, and fit_to must
 * follow before the scaled copy matches it.
 */
#include "widgets/slider_styles/image_bar_shapes.h"

#include "core/binary_image.h"
#include "core/the_log.h"
#include "widgets/slider_styles/image_downscaler.h"

#include <cmath>

namespace tlvn
{
namespace ImageBarShapes
{

namespace image_bar_shapes_detail
{
float lerp (float a, float b, float t)
{
    return a + (b - a) * t;
}
} // namespace image_bar_shapes_detail

juce::Rectangle<float> bar_area (juce::Rectangle<float> bounds, float orb_strip_fraction)
{
    const float strip = bounds.getWidth() * orb_strip_fraction;
    return { bounds.getX() + strip, bounds.getY(), juce::jmax (0.0f, bounds.getWidth() - strip), bounds.getHeight() };
}

juce::Rectangle<float> orb_strip (juce::Rectangle<float> bounds, float orb_strip_fraction)
{
    return { bounds.getX(), bounds.getY(), juce::jmax (0.0f, orb_strip_fraction * bounds.getWidth()),
             bounds.getHeight() };
}

float fade (float u, bool centred)
{
    return centred ? std::abs (u - 0.5f) * 2.0f : u;
}

juce::AffineTransform image_transform (const MovingImageKeys& keys, float u, float width, float height)
{
    using image_bar_shapes_detail::lerp;
    const float angle = lerp (keys.r0, keys.r1, u) * 0.017453294f;
    // A key of 1 keeps the picture's own size on a slider 200 high (0.005 · 200 = 1). Both axes
    // use the height, so equal keys keep the proportions.
    const float sx = lerp (keys.sx0, keys.sx1, u) * 0.005f * height;
    const float sy = lerp (keys.sy0, keys.sy1, u) * 0.005f * height;
    // The order matters: the pivot is in unscaled coordinates, and the shift comes last so that it
    // is neither turned nor scaled.
    return juce::AffineTransform::rotation (angle, width / 2.0f, height / 2.0f)
        .scaled (sx, sy)
        .translated (lerp (keys.tx0, keys.tx1, u) * width, lerp (keys.ty0, keys.ty1, u) * height);
}

float image_opacity (const MovingImageKeys& keys, float fade)
{
    return juce::jlimit (0.0f, 1.0f, image_bar_shapes_detail::lerp (keys.al0, keys.al1, fade));
}

bool usable (const MovingImageKeys& keys)
{
    for (const float k : { keys.r0, keys.r1, keys.tx0, keys.tx1, keys.ty0, keys.ty1, keys.sx0, keys.sx1, keys.sy0,
                           keys.sy1, keys.al0, keys.al1 })
        if (! std::isfinite (k))
            return false;
    return true;
}

std::vector<juce::Rectangle<float>> cover (juce::Rectangle<float> bar, float u, bool centred)
{
    const float x = bar.getX(), y = bar.getY(), w = bar.getWidth(), h = bar.getHeight();
    if (! centred)
        return { { x, y, w, juce::jmax (0.0f, h - u * h) } };

    std::vector<juce::Rectangle<float>> parts;
    // Of a and b, one is always 0.5, the middle, and the other follows the value. At u = 0.75, a =
    // 0.75 covers the top quarter and b = 0.5 the lower half, leaving 0.25·h to 0.5·h open; at u =
    // 0.5 the two parts meet and cover everything.
    const float a = 1.0f - juce::jmin (1.0f - u, 0.5f);
    if (a > 0.0f)
        parts.push_back ({ x, y, w, juce::jmax (0.0f, h - a * h) });
    const float b = 1.0f - juce::jmin (u, 0.5f);
    if (b > 0.0f)
        parts.push_back ({ x, y + b * h, w, juce::jmax (0.0f, h - b * h) });
    return parts;
}

juce::Rectangle<float> grab_band (juce::Rectangle<float> bar, float v, float grab_size)
{
    const float f = grab_size * bar.getHeight();
    // The band travels over the height minus its own, so it touches the top edge at v = 1 and the
    // bottom edge at v = 0.
    return { bar.getX(), bar.getY() + (1.0f - v) * (bar.getHeight() - f), bar.getWidth(), f };
}

juce::Rectangle<float> orb (juce::Rectangle<float> bar, float m, float grab_size, float orb_size)
{
    const float d = grab_size * bar.getHeight() * orb_size;
    return { bar.getX(), bar.getY() + (1.0f - m) * (bar.getHeight() - d), d, d };
}

RevealLayout reveal_layout (juce::Rectangle<float> area, float v, float grab_size, float thick)
{
    RevealLayout layout;
    const float h = area.getHeight();
    layout.grab = grab_size * h;
    layout.thickness = juce::jmax (1.0f, thick * h);
    // Room for half the ring and the line is kept at the top. With h = 200, grab 20 and thickness
    // 4, travel is 186: v = 1 puts the level at 14, v = 0.5 at 107 and v = 0 at 200.
    const float travel = h - (layout.grab / 2.0f + layout.thickness);
    layout.level = area.getY() + layout.grab / 2.0f + layout.thickness + (1.0f - v) * travel;
    layout.fill = { area.getX(), layout.level, area.getWidth(), v * travel };
    layout.opacity = juce::jmin (1.0f, juce::jmax (0.1f, v));
    return layout;
}

//==============================================================================================
void ScaledPicture::set_source_name (const juce::String& name)
{
    if (name == _loaded_name)
        return;
    // Remembered before loading, so a name that fails is not tried again on the next call.
    _loaded_name = name;
    _source = {};
    _source_changed = true;
    if (name.isEmpty())
        return;

    int size = 0;
    const bool exists = BinaryResources::get_named_resource (name, size) != nullptr;
    _source = BinaryImage::create (name); // logs a missing resource itself
    if (exists && ! _source.isValid())
        TheLog::log_static_error ("Can't decode binary image '" + name + "'");
}

void ScaledPicture::fit_to (int width, int height)
{
    if (! _source.isValid())
    {
        _scaled = {};
        _source_changed = false;
        return;
    }
    if (! _source_changed && width == _built_width && height == _built_height)
        return;

    _scaled = ImageDownscaler::downscale (_source, width, height);
    // Recorded even when the scaler returned no image, which stops a refused size from being
    // retried at each call.
    _built_width = width;
    _built_height = height;
    _source_changed = false;
    ++_builds;
}

} // namespace ImageBarShapes
} // namespace tlvn
