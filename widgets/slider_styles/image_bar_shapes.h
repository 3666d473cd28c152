#pragma once

#include <juce_graphics/juce_graphics.h>

#include <vector>

namespace tlvn
{

/** The geometry of the two picture bars, as pure functions of the slider's size, its values
    (0..1) and its keys, and the picture cache of the revealing bar. */
namespace ImageBarShapes
{
/** How one picture of the moving-pictures bar follows the value: each key at value 0 and at 1. */
struct MovingImageKeys
{
    float r0 = 0.0f, r1 = 0.0f;   // rotation, degrees
    float tx0 = 0.0f, tx1 = 0.0f; // shift right, fraction of the slider's width
    float ty0 = 0.0f, ty1 = 0.0f; // shift down, fraction of its height
    float sx0 = 0.0f, sx1 = 0.0f; // scale; 1 scales by 0.005 × the slider's height
    float sy0 = 0.0f, sy1 = 0.0f;
    float al0 = 0.0f, al1 = 0.0f; // opacity, 0..1
};

/** The bar right of the orb strip: (x + W·strip, y, max(0, W − W·strip), H). */
juce::Rectangle<float> bar_area (juce::Rectangle<float> bounds, float orb_strip_fraction);

/** The strip left of the bar, where the orb shows. */
juce::Rectangle<float> orb_strip (juce::Rectangle<float> bounds, float orb_strip_fraction);

/** How far the pictures have faded in: |u − 0.5|·2 for a centred parameter, else u. */
float fade (float u, bool centred);

/** Turns about the slider's centre, then scales about its origin, then shifts. */
juce::AffineTransform image_transform (const MovingImageKeys& keys, float u, float width, float height);

/** The picture's opacity for a fade, at most 1 and never below 0. */
float image_opacity (const MovingImageKeys& keys, float fade);

/** True when every key is a finite number. */
bool usable (const MovingImageKeys& keys);

/** What covers the bar outside the value: above it, or for a centred parameter everything but
    the band between the middle and the value. */
std::vector<juce::Rectangle<float>> cover (juce::Rectangle<float> bar, float u, bool centred);

/** The grab band at the plain value: grab_size × the bar's height, travelling inside the bar. */
juce::Rectangle<float> grab_band (juce::Rectangle<float> bar, float v, float grab_size);

/** The modulation orb's square at m, orb_size grab heights wide, at the bar's left edge. */
juce::Rectangle<float> orb (juce::Rectangle<float> bar, float m, float grab_size, float orb_size);

/** The revealing bar's layout for the plain value v. */
struct RevealLayout
{
    float grab = 0.0f;           // the ring's diameter
    float thickness = 0.0f;      // the value line's
    float level = 0.0f;          // the value line's y
    juce::Rectangle<float> fill; // from the value line to the bottom
    float opacity = 0.0f;        // the picture's
};
RevealLayout reveal_layout (juce::Rectangle<float> area, float v, float grab_size, float thick);

/** The revealing bar's picture: loaded from the embedded resources by name, scaled with
    `ImageDownscaler` to the slider's size and kept, so that a paint never resamples. The scaled
    copy is rebuilt when the size or the source changed, and only then; a size the scaler
    refuses leaves no copy and is not tried again until the size changes. */
class ScaledPicture
{
public:
    /** Loads the named resource when the name differs from the one asked for last; an empty
        name drops the picture. A missing resource (logged by the loader) and one that does not
        decode (logged here) leave no picture. */
    void set_source_name (const juce::String& name);

    /** Rebuilds the scaled copy for that size when needed. */
    void fit_to (int width, int height);

    const juce::Image& get_source() const { return _source; }
    const juce::Image& get_scaled() const { return _scaled; }

    /** How often the copy was rebuilt. */
    int get_num_builds() const { return _builds; }

private:
    juce::String _loaded_name;
    juce::Image _source;
    juce::Image _scaled;
    int _built_width = -1;
    int _built_height = -1;
    bool _source_changed = false;
    int _builds = 0;
};

} // namespace ImageBarShapes

} // namespace tlvn
