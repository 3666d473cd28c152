/*
 * Lays out elements inside cells, paints their frames, greys them out and lets settings be written
 * by key. The constructor registers pointers to members in two maps, so a value stored through a
 * key lands in the very field that set_bounds or paint_frame reads later. Walks down the component
 * tree recognise elements by a cast and pass over other children. Greying pairs an image effect,
 * which removes the colour, with the component's alpha, which lowers the opacity. The effect
 * belongs to the element while the component holds a bare pointer to it, so the destructor has to
 * detach it.
 */
#include "ui_kit/layoutable.h"

#include "ui_kit/plugin_ui.h"

#include <typeinfo>

namespace tlvn
{

bool Layoutable::_debug_draw_outer_borders = false;
bool Layoutable::_debug_draw_inner_borders = false;

//==============================================================================
void DesaturateEffect::desaturate (juce::Image& image)
{
    const auto format = image.getFormat();
    // An image with a single channel has no colours to average, and a null image has no pixels to
    // map.
    if (! image.isValid() || (format != juce::Image::ARGB && format != juce::Image::RGB))
        return;

    juce::Image::BitmapData data (image, juce::Image::BitmapData::readWrite);

    for (int y = 0; y < data.height; ++y)
    {
        for (int x = 0; x < data.width; ++x)
        {
            auto* pixel = data.getPixelPointer (x, y);

            if (format == juce::Image::RGB)
            {
                auto* p = reinterpret_cast<juce::PixelRGB*> (pixel);
                // The sum is an int, so three bytes cannot overflow it: 200, 100 and 30 give 330 /
                // 3 = 110.
                const auto grey = (juce::uint8) ((p->getRed() + p->getGreen() + p->getBlue()) / 3);
                p->setARGB (255, grey, grey, grey);
                continue;
            }

            auto* p = reinterpret_cast<juce::PixelARGB*> (pixel);
            const int a = p->getAlpha();
            const int sum = p->getRed() + p->getGreen() + p->getBlue();
            int grey = 0;

            // Zero alpha must not reach the division by `a` below, and at 255 premultiplied and
            // straight channels are the same.
            if (a == 0 || a == 255)
            {
                grey = sum / 3;
            }
            else
            {
                // The channels are premultiplied: grey the straight colour, then multiply again.
                const int level = 255 * sum / (3 * a);
                // Adding 127 and shifting by 8 stands in for a division by 255. With a = 128 and
                // sum = 192, level is 48960 / 384 = 127 and grey is 16383 >> 8 = 63.
                grey = juce::jmin (255, (level * a + 127) >> 8);
            }

            // PixelARGB stores the values as given, which fits because grey is already
            // premultiplied; alpha stays as it was.
            p->setARGB ((juce::uint8) a, (juce::uint8) grey, (juce::uint8) grey, (juce::uint8) grey);
        }
    }
}

// JUCE hands over the rendered component and its alpha, so the opacity set by set_grayed_out takes
// effect here. The scale factor is not needed, as each pixel is greyed on its own.
void DesaturateEffect::applyEffect (juce::Image& image, juce::Graphics& g, float, float alpha)
{
    desaturate (image);
    g.setOpacity (alpha);
    g.drawImageAt (image, 0, 0);
}

//==============================================================================
Layoutable::Layoutable (PluginUi* plugin_ui, juce::Component& component, const SizeHints& hints)
    : _component (component)
    , _hints (hints)
    , _plugin_ui (plugin_ui)
    , _observer (&component)
{
    // These point into this object's own copy of the hints, not into the constructor's argument.
    _named_floats.add ("W", &_hints.W);
    _named_floats.add ("H", &_hints.H);
    _named_floats.add ("L", &_hints.L);
    _named_floats.add ("R", &_hints.R);
    _named_floats.add ("S", &_hints.S);
    _named_floats.add ("V", &_hints.V);
    _named_floats.add ("A", &_hints.A);
    _named_floats.add ("T", &_hints.T);
    _named_floats.add ("B", &_hints.B);
    _named_floats.add ("X", &_hints.pos_hint_x);
    _named_floats.add ("Y", &_hints.pos_hint_y);

    _named_strings.add ("tooltip", &_tooltip);
    _named_strings.add ("frame_type", &_frame_type);
    // The key writes the colour's name; paint_frame asks get_clr() for the colour itself when it
    // draws.
    _named_strings.add ("frame_clr", &_frame_clr._name);
    _named_strings.add ("frame_clr2", &_frame_clr2._name);
    _named_floats.add ("header_h", &_header_h);
    _named_floats.add ("header_alpha", &_header_alpha);
    // Switches are kept as floats to fit the float map: the header shows above 0.5, the sharp ends
    // above 0.
    _named_floats.add ("with_header", &_with_header);
    _named_strings.add ("frame_back_clr", &_frame_back_clr._name);
    _named_floats.add ("frame_thick", &_frame_thick);
    _named_floats.add ("round_corners", &_round_corners);
    _named_floats.add ("sharp_left", &_sharp_left);
    _named_floats.add ("sharp_right", &_sharp_right);
    _named_floats.add ("gray_out_alpha", &_gray_out_alpha);
    _named_strings.add ("desc", &_desc);
    _named_strings.add ("help", &_help);

    // Until a kit registers it under its own name.
    _component.setName ("layoutable");
}

Layoutable::~Layoutable()
{
    // Sent first, while this class's members still exist. The derived part has already ended, so
    // virtual calls made by a listener reach the versions of this class.
    _on_dtor.emit();
    unlink_from_all();

    // The component outlives the mix-in and would keep a dangling pointer to the effect.
    if (_component.getComponentEffect() != nullptr)
        _component.setComponentEffect (nullptr);

    // The stores point at members: empty them before those go.
    _named_floats.clear();
    _named_strings.clear();
}

void Layoutable::update_accessibility()
{
    // The first description given stays as the title: changing `_desc` from "Cutoff" to "Filter
    // cutoff" updates the description and leaves the title "Cutoff".
    if (_component.getTitle().isEmpty())
        _component.setTitle (_desc);

    _component.setDescription (_desc);
    _component.setHelpText (_help.isNotEmpty() ? _help : get_tooltip());
}

juce::String Layoutable::_to_string()
{
    return juce::String (typeid (Layoutable*).name()) + " $" + _name;
}

void Layoutable::add_child (juce::Component& child, bool add)
{
    // Read before setVisible (true) below overwrites it.
    const bool was_visible = child.isVisible();

    if (auto* old_parent = child.getParentComponent())
        old_parent->removeChildComponent (&child);

    auto* element = as_element (&child);
    jassert (element != nullptr); // only elements are adopted

    if (add)
    {
        child.setVisible (true);
        _component.addChildComponent (child);

        // `_adopted` still tells of earlier calls here, since it is set only further down. A
        // hidden page that is moved stays hidden, while a new element is shown.
        if (element != nullptr && element->_adopted)
            child.setVisible (was_visible);
    }

    if (element != nullptr)
    {
        // A copy of the present name, which does not follow a later rename. This block runs
        // without `add` too, so such a call also counts as the first adoption.
        element->_parent_name = _name;
        element->_adopted = true;
    }
}

void Layoutable::update_layout()
{
    // The parent goes first, because its resized() sets the bounds in which the children then
    // arrange themselves. The loop runs over the live child list, so a child's layout must not add
    // or remove siblings.
    _component.resized();

    for (auto* child : _component.getChildren())
        if (auto* element = as_element (child))
            element->update_layout();
}

void Layoutable::set_tooltip (juce::String text)
{
    _tooltip = text;
    // The tooltip serves as help text while `_help` is empty.
    update_accessibility();
}

juce::String Layoutable::get_tooltip()
{
    return _tooltip;
}

float Layoutable::grayed_opacity() const
{
    if (! _grayed_out)
        return 1.0f;

    // Without a plugin UI the element counts as not in high contrast.
    const bool high_contrast = _plugin_ui != nullptr && _plugin_ui->_high_contrast;
    return high_contrast ? 0.9f : _gray_out_alpha;
}

void Layoutable::set_grayed_out (bool grayed)
{
    // Repeating the same state does nothing, so a `_gray_out_alpha` changed while greyed is not
    // picked up by a second call; update_high_contrast_mode does apply it.
    if (grayed == _grayed_out)
        return;

    _component.setComponentEffect (grayed ? _desaturate_effect.get() : nullptr);
    _grayed_out = grayed;
    // Comes after the flag is stored, because grayed_opacity() reads it. Ungreying sets 1.0,
    // whatever alpha the component had before.
    _component.setAlpha (grayed_opacity());
}

void Layoutable::update_high_contrast_mode (bool high_contrast)
{
    _component.setAlpha (grayed_opacity());

    for (auto* child : _component.getChildren())
        if (auto* element = as_element (child))
            element->update_high_contrast_mode (high_contrast);
}

void Layoutable::show_trash_mouse_cursor (bool show)
{
    if (auto* kit_look = dynamic_cast<TrashCursorSwitch*> (&_component.getLookAndFeel()))
        kit_look->set_show_trash_cursor (show);
}

juce::Colour Layoutable::block_header_colour()
{
    // Limited before the cast, which would wrap outside 0 to 255; 0.5 becomes 128.
    const auto alpha = _header_alpha <= 0.0f   ? (juce::uint8) 0
                       : _header_alpha >= 1.0f ? (juce::uint8) 255
                                               : (juce::uint8) juce::roundToInt (_header_alpha * 255.0f);
    const auto header = _frame_clr.get_clr().withAlpha (alpha);

    // A greyed-out panel anywhere above greys the band too, even where this element is not.
    for (auto* c = &_component; c != nullptr; c = c->getParentComponent())
    {
        auto* element = as_element (c);
        // The search ends at the first component that is not an element, so a greyed panel beyond
        // a plain component has no influence.
        if (element == nullptr)
            break;
        if (element->_grayed_out)
            return _disabled_frame_clr.get_clr();
    }

    return header;
}

void Layoutable::paint_frame (juce::Graphics& g)
{
    const float w = (float) _component.getWidth();
    const float h = (float) _component.getHeight();
    const juce::Rectangle<float> area (0.0f, 0.0f, w, h);

    if (_debug_draw_outer_borders)
    {
        g.setColour (juce::Colours::green);
        g.drawRect (area, 1.0f);
    }
    if (_debug_draw_inner_borders)
    {
        g.setColour (juce::Colours::yellow);
        g.drawRect (area, 1.0f);
    }

    if (_frame_type.isEmpty())
        return;

    // Text ending in "oval" gets the filled pill; the outline below needs exactly "foval".
    if (_frame_type.endsWith ("oval"))
    {
        // At `_round_corners` 1 the ends are half circles: a height of 40 gives a radius of 20.
        const float r = h * 0.5f * _round_corners;
        g.setColour (_frame_clr.get_clr());
        g.fillRoundedRectangle (area, r);
        // A strip 1.2 radii wide covers both rounded corners of that end and squares it.
        if (_sharp_left > 0.0f)
            g.fillRect (juce::Rectangle<float> (0.0f, 0.0f, 1.2f * r, h));
        if (_sharp_right > 0.0f)
            g.fillRect (juce::Rectangle<float> (w - 1.2f * r, 0.0f, 1.2f * r, h));

        g.setColour (_frame_clr2.get_clr());
        if (_frame_type == "foval")
        {
            // Inset by the thickness, so the whole line lies inside the pill.
            const float t = _frame_thick;
            const float x = juce::jmin (t, w);
            // Each inset takes at most what is left, so the size cannot turn negative: w = 100 and
            // t = 2 give 96, w = 3 gives 0.
            const float width = (w - x) - juce::jmin (t, w - x);
            const float y = juce::jmin (t, h);
            const float height = (h - y) - juce::jmin (t, h - y);
            g.drawRoundedRectangle (juce::Rectangle<float> (x, y, width, height), r, t);
        }
    }
    else if (_frame_type == "inner")
    {
        // A sunken look: dark along the bottom, left and top, light along the bottom and right.
        g.setColour (juce::Colour (0xff000000));
        g.drawLine (0.0f, h - 1.0f, w, h - 1.0f, 2.0f);
        g.drawLine (0.0f, h - 1.0f, 0.0f, 0.0f, 2.0f);
        g.drawLine (0.0f, 0.0f, w, 0.0f, 2.0f);
        g.setColour (_frame_clr.get_clr());
        // The light lines come last, over the dark ones. They are centred on the edge, so half
        // their width falls inside.
        g.drawLine (0.0f, h, w, h, 1.0f);
        g.drawLine (w, h, w, 0.0f, 1.0f);
    }
    else if (_frame_type == "flat")
    {
        g.setColour (_frame_clr.get_clr());
        g.drawRect (area, 1.0f);
    }
    else if (_frame_type == "round")
    {
        g.setColour (_frame_clr.get_clr());
        g.drawRoundedRectangle (area, h * 0.05f, 1.0f);
    }
    else if (_frame_type == "fill")
    {
        g.setColour (_frame_clr.get_clr());
        g.fillRect (area);
    }
    else if (_frame_type == "block")
    {
        const float r = 0.05f * h * _round_corners;
        g.setColour (_frame_back_clr.get_clr());
        g.fillRoundedRectangle (area, r);

        if (_with_header > 0.5f)
        {
            // The band follows the frame's rounding below; the plain rectangle over its upper half
            // squares its upper corners.
            const float y0 = (1.0f - _header_h) * h;
            // With h = 200 and `_header_h` 0.1 the band starts at 180 and is 20 high.
            const float b = juce::jmax (0.0f, h - y0);
            // Both shapes go into one path and one fill, so a translucent band is not darker where
            // they overlap.
            juce::Path band;
            band.addRoundedRectangle (0.0f, y0, w, b, r);
            band.addRectangle (0.0f, y0, w, b * 0.5f);
            g.setColour (block_header_colour());
            g.fillPath (band);
        }

        // Drawn last, so the outline stays visible over the band.
        g.setColour (_frame_clr.get_clr());
        g.drawRoundedRectangle (area, r, _frame_thick);
    }
}

void Layoutable::set_bounds (juce::Component& child, juce::Rectangle<int> cell)
{
    const auto* element = as_element (&child);
    if (element == nullptr)
    {
        child.setBounds (cell);
        return;
    }

    const auto& h = element->_hints;
    const float w = (float) cell.getWidth();
    const float ht = (float) cell.getHeight();

    // Grouped as written and in single precision, so every layout rounds the same way.
    const int left = (int) ((h.L + (h.S + h.A)) * w);
    // Left and right are computed separately. For a 200 wide cell with L = 0.25 and S = 0.125,
    // left is 75, right is 25 and the child gets 100.
    const int right = (int) (((h.S + h.A) + h.R) * w);
    const int top = (int) ((h.T + (h.A + h.V)) * ht);
    const int bottom = (int) (((h.A + h.V) + h.B) * ht);

    const auto shrink = [] (int size, int by_first, int by_second) {
        // Limited after each margin, so a negative second margin grows from zero: size 10 with
        // margins 15 and -5 ends at 5.
        size -= by_first;
        if (size <= 0)
            size = 0;
        size -= by_second;
        if (size <= 0)
            size = 0;
        return size;
    };

    child.setBounds (cell.getX() + left, cell.getY() + top,
                     shrink (cell.getWidth(), left, right),
                     shrink (cell.getHeight(), top, bottom));
}

} // namespace tlvn
