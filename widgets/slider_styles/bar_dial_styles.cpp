/*
 * Paints sliders as flat bars, as three kinds of dial or as a signed whole number, and registers a
 * maker for each style with the factory. A style draws inside its `area`, which the dials reduce
 * to a centred square. Where a style shows modulation, the bar or arc follows the modulated value
 * while the grab, pointer or orbiter stays at the plain value. The layers are painted back to
 * front, so the order of the drawing calls decides what stays visible.
 */
#include "widgets/slider_styles/bar_dial_styles.h"

#include "ui_kit/caption_report.h"
#include "ui_kit/layoutable.h"
#include "widgets/slider_widget.h"

#include <cmath>

namespace tlvn
{

namespace bar_dial_styles_detail
{
/** The S × S square centred in the area, as the dials draw in it. */
juce::Rectangle<float> dial_square (juce::Rectangle<float> area)
{
    // The shorter side decides: an area of 100 × 60 gives a 60 × 60 square with 20 pixels free on
    // the left and right.
    const float side = juce::jmin (area.getWidth(), area.getHeight());
    return area.withSizeKeepingCentre (side, side);
}

/** A ring segment between two angles, filled; nothing when the angles are equal. */
void fill_ring (juce::Graphics& g, juce::Rectangle<float> square, float from, float to, float inner)
{
    if (from == to || square.isEmpty())
        return;
    juce::Path p;
    // The last argument is the hollow part of the radius, so callers pass 1 minus the thickness:
    // 0.2 thick on a 100 pixel square gives 0.8, a ring 10 pixels wide. The limit keeps a
    // thickness above 1 from giving a negative hollow; the segment is then a solid pie.
    p.addPieSegment (square, from, to, juce::jlimit (0.0f, 1.0f, inner));
    g.fillPath (p);
}

/** The dial's pointer: a bar pointing up from the rim, rotated to `angle` about the centre. */
void fill_pointer (juce::Graphics& g, juce::Rectangle<float> square, float thick, float grab_size, float angle)
{
    const float side = square.getWidth();
    const auto centre = square.getCentre();
    juce::Path p;
    // Built around the origin, so that the rotation turns it about the dial's centre before the
    // translation moves it there; the other order would swing it around the component's corner.
    // With side 100, thick 0.2 and grab_size 0.4 it spans x -5 to 5 and y -50 to -30, as wide as a
    // ring of the same thickness.
    p.addRectangle (-thick * side / 4.0f, -side / 2.0f, thick * side / 2.0f, grab_size * side / 2.0f);
    g.fillPath (p, juce::AffineTransform::rotation (angle).translated (centre));
}
} // namespace bar_dial_styles_detail


//==============================================================================
juce::Rectangle<float> FlatBarSliderStyle::value_bar (bool is_vertical, bool centred, float u) const
{
    // `u` is the share of the bar that is filled, meant to lie in 0 to 1. A plain bar grows from
    // the left or, when vertical, from the bottom: u 0.25 on a height of 100 starts 75 down and is
    // 25 high. A negative u gives an empty plain bar.
    const float x = area.getX(), y = area.getY(), w = area.getWidth(), h = area.getHeight();
    if (! centred)
        return is_vertical ? juce::Rectangle<float> (x, y + (1.0f - u) * h, w, juce::jmax (0.0f, u * h))
                           : juce::Rectangle<float> (x, y, juce::jmax (0.0f, u * w), h);

    // A centred bar grows from the middle towards the value and is empty at 0.5. On a width of
    // 200, u 0.25 fills 50 to 100 and u 0.75 fills 100 to 150.
    if (is_vertical)
        return u <= 0.5f ? juce::Rectangle<float> (x, y + h / 2.0f, w, juce::jmax (0.0f, (0.5f - u) * h))
                         : juce::Rectangle<float> (x, y + (1.0f - u) * h, w, juce::jmax (0.0f, (u - 0.5f) * h));
    return u <= 0.5f ? juce::Rectangle<float> (x + u * w, y, juce::jmax (0.0f, (0.5f - u) * w), h)
                     : juce::Rectangle<float> (x + w / 2.0f, y, juce::jmax (0.0f, (u - 0.5f) * w), h);
}

void FlatBarSliderStyle::draw_value_bar (juce::Graphics& g, bool is_vertical, bool centred, float value) const
{
    g.fillRect (value_bar (is_vertical, centred, value));
}

juce::Rectangle<float> FlatBarSliderStyle::grab (float v, float g) const
{
    // Here `g` is the grab's share of the length, not a graphics context. The grab travels over
    // what its own size leaves free, so it stays inside the area for v from 0 to 1: on a width of
    // 200 with g 0.1 it is 20 wide and starts at 0, 90 and 180 for v 0, 0.5 and 1.
    const float x = area.getX(), y = area.getY(), w = area.getWidth(), h = area.getHeight();
    return vertical ? juce::Rectangle<float> (x, y + (1.0f - v) * (h - g * h), w, g * h)
                    : juce::Rectangle<float> (x + (w - g * w) * v, y, g * w, h);
}

void FlatBarSliderStyle::paint_bar (juce::Graphics& g, float value, float modulated, SliderWidget& slider,
                                    bool with_grab)
{
    const bool disabled = is_disabled (slider);
    const float x = area.getX(), y = area.getY(), w = area.getWidth(), h = area.getHeight();

    // Both branches end with the bar's colour set in `g`; `draw_value_bar` sets none itself and
    // relies on that.
    if (with_grab || ! disabled)
    {
        g.setColour (dimmed_background (slider));
        g.fillRect (area);
        g.setColour (value_colour (slider));
    }
    else
    {
        // Unbound and disabled: dimmer than a bound slider.
        const auto back = slider._back_clr.get_clr();
        g.setColour (juce::Colour::fromFloatRGBA (back.getFloatRed() / 3.0f, back.getFloatGreen() / 3.0f,
                                                  back.getFloatBlue() / 3.0f, back.getFloatAlpha()));
        g.fillRect (area);
        const auto bar = slider._bar_clr.get_clr();
        // The colour is first drained towards grey, then its channels are cut to a quarter; the
        // alpha stays that of the bar.
        const auto grey = bar.withSaturation (bar.getSaturation() * disabled_saturation);
        g.setColour (juce::Colour::fromFloatRGBA (grey.getFloatRed() * 0.25f, grey.getFloatGreen() * 0.25f,
                                                  grey.getFloatBlue() * 0.25f, bar.getFloatAlpha()));
    }
    draw_value_bar (g, vertical, is_centred (slider), modulated);

    // The frame is a float used as a switch, on above 0.5.
    if (slider._frame > 0.5f)
    {
        g.setColour (juce::Colours::black);
        g.drawLine (x, y + h - 1.0f, x + w, y + h - 1.0f, 2.0f);
        g.drawLine (x, y + h - 1.0f, x, y, 2.0f);
        g.drawLine (x, y, x + w, y, 2.0f);
        // Grey comes after black because the two overlap along the bottom edge: the black line
        // covers the last 2 pixels of the area, and the grey one is centred on the edge itself,
        // half of it outside.
        g.setColour (juce::Colour (0xff535353));
        g.drawLine (x, y + h, x + w, y + h, 1.0f);
        g.drawLine (x + w, y + h, x + w, y, 1.0f);
    }

    if (! with_grab)
        return;

    // Drawn last so that neither the bar nor the frame covers it, and placed by `value`, so
    // modulation does not move it.
    const auto grab_clr = slider._grab_clr.get_clr();
    g.setColour (disabled ? disabled_colour (grab_clr) : grab_clr);
    g.fillRect (grab (value, slider._grab_size));
}

void FlatBarSliderStyle::paint_slider (juce::Graphics& g, float value, SliderWidget& slider)
{
    // Without a modulated value the bar shows the plain one, and no grab is drawn.
    paint_bar (g, value, value, slider, false);
}

void FlatBarSliderStyle::paint_slider (juce::Graphics& g, float value, float modulated_value, SliderWidget& slider)
{
    paint_bar (g, value, modulated_value, slider, true);
}

void FlatBarSliderStyle::resized (juce::Slider& slider, juce::Rectangle<float> const& bounds)
{
    use_full_bounds (bounds);
    // Any other kind of slider has no attributes to set and only passes its bounds on.
    if (auto* widget = dynamic_cast<SliderWidget*> (&slider))
        set_slider_attributes (*widget);
}

//==============================================================================
void DialSliderStyle::add_named_parameters (Layoutable& owner)
{
    // The owner receives the addresses of this style's own fields, so the style must stay alive
    // and in place for as long as the owner uses them.
    owner._named_floats.add ("dial_frac", &dial_frac);
    owner._named_floats.add ("thick", &thick);
    owner._named_floats.add ("thick_back", &thick_back);
}

void DialSliderStyle::paint_slider (juce::Graphics& g, float value, float modulated, SliderWidget& slider)
{
    using namespace bar_dial_styles_detail;
    const DialSweep sweep { dial_frac };
    const auto square = dial_square (area);
    const float side = square.getWidth();
    // A thick_back of 0 or less means the track is as thick as the value arc.
    const float track = thick_back > 0.0f ? thick_back : thick;

    g.setColour (dimmed_background (slider));
    fill_ring (g, square, sweep.start(), sweep.end(), 1.0f - track);

    // The arc's square grows by half the difference in thickness, which lays the arc about evenly
    // over the track. With side 100, thick 0.2 and thick_back 0.1 the square is 105: the arc
    // covers radii 42 to 52.5, the track 45 to 50. A thicker arc thus reaches slightly outside the
    // dial's square.
    const auto arc_square = thick_back > 0.0f
                                ? square.withSizeKeepingCentre (side * (1.0f + (thick - thick_back) / 2.0f),
                                                                side * (1.0f + (thick - thick_back) / 2.0f))
                                : square;
    const auto [from, to] = sweep.value_arc (modulated, is_centred (slider));
    g.setColour (value_colour (slider));
    fill_ring (g, arc_square, from, to, 1.0f - thick);

    g.setColour (slider._grab_clr.get_clr());
    fill_pointer (g, square, thick, slider._grab_size, sweep.angle (value));
}

//==============================================================================
void FullDialStyle::add_named_parameters (Layoutable& owner)
{
    owner._named_floats.add ("dial_frac", &dial_frac);
    owner._named_floats.add ("thick", &thick);
}

void FullDialStyle::paint_slider (juce::Graphics& g, float value, float, SliderWidget& slider)
{
    using namespace bar_dial_styles_detail;
    const auto square = dial_square (area);
    g.setColour (value_colour (slider));
    // The ring is a full circle whatever the value or dial_frac; the pointer alone shows the
    // value, and dial_frac only shapes its sweep.
    fill_ring (g, square, 0.0f, juce::MathConstants<float>::twoPi, 1.0f - thick);
    fill_pointer (g, square, thick, slider._grab_size, DialSweep { dial_frac }.angle (value));
}

//==============================================================================
void ElegantDialStyle::add_named_parameters (Layoutable& owner)
{
    owner._named_floats.add ("dial_frac", &dial_frac);
    owner._named_floats.add ("thick", &thick);
    owner._named_floats.add ("knob_size", &knob_size);
    owner._named_floats.add ("knob_alpha", &knob_alpha);
}

void ElegantDialStyle::paint_slider (juce::Graphics& g, float value, float modulated, SliderWidget& slider)
{
    using namespace bar_dial_styles_detail;
    const DialSweep sweep { dial_frac };
    const float s = juce::jmin (area.getWidth(), area.getHeight());
    // The ring shrinks as the orbiter grows, to leave room for the part of it that sticks out.
    // With s 100, grab_size 0.2 and thick 0.2, d is 90 and the orbiter 18 wide; it reaches 4.5
    // pixels beyond the ring, where 5 are free.
    const float d = s * (1.0f - slider._grab_size / 2.0f);
    const auto square = area.withSizeKeepingCentre (d, d);
    const auto centre = square.getCentre();

    g.setColour (dimmed_background (slider));
    fill_ring (g, square, sweep.start(), sweep.end(), 1.0f - thick);

    // This colours the knob and the value arc; the orbiter itself is drawn in black and the grab
    // colour.
    const auto colour = get_orbiter_clr (slider);
    // Limited before the conversion, since a number outside 0 to 255 would wrap in a uint8. The
    // type also selects the `withAlpha` that takes 0 to 255 rather than the float one for 0 to 1:
    // 0.2 becomes 51.
    const auto alpha = (juce::uint8) (knob_alpha <= 0.0f ? 0 : knob_alpha >= 1.0f ? 255 : juce::roundToInt (knob_alpha * 255.0f));
    g.setColour (colour.withAlpha (alpha));
    // Painted between the track and the value arc, so a large knob can cover the track but not the
    // arc.
    g.fillEllipse (square.withSizeKeepingCentre (knob_size * d, knob_size * d));

    const auto [from, to] = sweep.value_arc (modulated, is_centred (slider));
    g.setColour (colour);
    fill_ring (g, square, from, to, 1.0f - thick);

    // The orbiter sits on the track's centre line, drawn at twelve o'clock and turned.
    const float b = slider._grab_size * d;
    // The ring is thick * d / 2 wide, so a quarter of thick * d below the top is its middle: 4.5
    // pixels for thick 0.2 and d 90.
    const juce::Point<float> at (centre.x, square.getY() + thick * d / 4.0f);
    const auto turn = juce::AffineTransform::rotation (sweep.angle (value), centre.x, centre.y);
    const auto dot = [&] (float diameter, juce::Colour c) {
        juce::Path p;
        p.addEllipse (at.x - diameter / 2.0f, at.y - diameter / 2.0f, diameter, diameter);
        g.setColour (c);
        g.fillPath (p, turn);
    };
    // Largest first, as each dot covers the middle of the one before: b 14 gives discs of 14, 10
    // and 4, seen as a black rim, a coloured ring and a black centre.
    dot (b, juce::Colours::black);
    dot (b * 5.0f / 7.0f, slider._grab_clr.get_clr());
    dot (b * 2.0f / 7.0f, juce::Colours::black);
}

//==============================================================================
juce::String TuningStyle::text_of (float ranged)
{
    // Halves round away from zero: 2.5 gives "+3" and -2.5 gives "-3". Anything that rounds to
    // zero, such as -0.4, shows as "+-0".
    const long n = std::lround (ranged);
    if (n == 0)
        return "+-0";
    return n > 0 ? "+" + juce::String ((juce::int64) n) : juce::String ((juce::int64) n);
}

void TuningStyle::paint_slider (juce::Graphics&, float, SliderWidget&)
{
    // A pitch without a parameter has nothing to show.
}

void TuningStyle::paint_slider (juce::Graphics& g, float, float, SliderWidget& slider)
{
    // Both values passed in are ignored, as the text comes from the slider's own ranged value,
    // which needs a parameter.
    if (slider._bound_param == nullptr)
        return;
    // The height is held to at least 2, so an area without height still gives a usable font.
    g.setFont (juce::Font (juce::jmax (2.0f, area.getHeight())));
    g.setColour (slider._selected ? slider._selected_clr.get_clr() : slider._bar_clr.get_clr());
    const auto text = text_of (slider.shown_ranged_value());
    // A minimum scale of 0 tells JUCE to use its default limit for squeezing text, not to squeeze
    // without limit.
    g.drawFittedText (text, area.toNearestInt(), juce::Justification::centredRight, 1, 0.0f);
    // The area is rounded as for the drawing, so that the reported box is the one the text was
    // laid out in.
    report_caption (&slider, text, g.getCurrentFont(), area.toNearestInt().toFloat(), 1,
                    juce::Justification::centredRight);
}

//==============================================================================
void add_bar_and_dial_styles (SliderStyleFactory& factory)
{
    // Every call of a maker builds a new style, so sliders do not share fields such as dial_frac
    // or thick.
    factory.add ("bar", [] { return std::make_unique<FlatBarSliderStyle>(); });
    factory.add ("dial", [] { return std::make_unique<DialSliderStyle>(); });
    factory.add ("elegant_dial", [] { return std::make_unique<ElegantDialStyle>(); });
    factory.add ("full_dial", [] { return std::make_unique<FullDialStyle>(); });
    factory.add ("tuning", [] { return std::make_unique<TuningStyle>(); });
}

} // namespace tlvn
