#pragma once

#include "ui_kit/layoutable.h"
#include "ui_kit/named_colour.h"
#include "ui_kit/syncable.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>

namespace tlvn
{

class PluginUi;

/** A command button with a caption on a background (undo, save, panic). The caption comes from
    the "text" key at the next resize, so a caption set by the layout script shows from the first
    layout on. Hovering brightens the caption once, pressing twice. Colours are read at every
    paint. Not draggable out of a strip. Message thread only. */
class TextActionButton
    : public juce::TextButton
    , public Layoutable
    , public SyncableButton
{
public:
    explicit TextActionButton (PluginUi* plugin_ui);
    ~TextActionButton() override;

    void resized() override;
    void paintButton (juce::Graphics& g, bool highlighted, bool down) override;
    bool is_dragable() const override { return false; }

    /** The caption colour for the state the framework paints. */
    juce::Colour caption_colour (bool highlighted, bool down);

    float _text_h = 0.9f;
    float _draw_border = 0.0f;
    float _border_strength = 3.0f;
    juce::String _text { "text" };
    NamedColour _text_clr { "text_normal" };
    NamedColour _disabled_clr { "text_disabled" };
    NamedColour _back_clr { "invisible" };
};

/** Where a drawn button puts its square inside its bounds along one axis, from a justification
    key: -1 or less at the start, exactly 0 centred, 1 or more at the end, each the square's side
    long; any other value the whole length from 0. */
struct Placement
{
    int start = 0;
    int length = 0;

    static Placement along (float justification, int size, int side);
};

/** A diagonal cross that removes or clears something. The cross fills a square of the smaller
    side, placed by "h_just" and "v_just", its strokes "thick" percent of the box width wide.
    Nothing at all is drawn while disabled. A push button: clicks do not toggle it. */
class RemoveActionButton
    : public juce::TextButton
    , public Layoutable
    , public SyncableButton
{
public:
    explicit RemoveActionButton (PluginUi* plugin_ui);
    ~RemoveActionButton() override;

    /** The box the cross spans, corner to corner, and the width of its strokes. */
    struct Cross
    {
        juce::Rectangle<int> box;
        float stroke = 0.0f;
    };

    /** The cross for a button of `w` × `h` pixels with the current keys. */
    Cross cross (int w, int h) const;

    /** Pressing wins over hovering. */
    juce::Colour cross_colour (bool highlighted, bool down);

    void paintButton (juce::Graphics& g, bool highlighted, bool down) override;
    bool is_dragable() const override { return false; }

    float _h_just = 0.0f;
    float _v_just = 0.0f;
    float _thick = 20.0f;
    NamedColour _active_clr { "remove_cross_active" };
    NamedColour _hovered_clr { "remove_cross_hoovered" };
    NamedColour _clicked_clr { "remove_cross_clicked" };
};

/** Three horizontal bars that open a menu, in a w × w square centred vertically (so a button
    wider than high draws partly outside its top and bottom, clipped). Nothing is drawn while
    disabled; no frame. A push button: clicks do not toggle it. */
class BurgerMenuButton
    : public juce::TextButton
    , public Layoutable
    , public SyncableButton
{
public:
    explicit BurgerMenuButton (PluginUi* plugin_ui);
    ~BurgerMenuButton() override;

    /** The three bars of a button of `w` × `h`: w wide, 0.2 w high, at y0, y0 + 0.4 w and
        y0 + 0.8 w with y0 = (h - w) / 2. */
    static std::array<juce::Rectangle<float>, 3> bars (float w, float h);

    /** Pressing wins over hovering. */
    juce::Colour bar_colour (bool highlighted, bool down);

    void paintButton (juce::Graphics& g, bool highlighted, bool down) override;
    bool is_dragable() const override { return false; }

    NamedColour _normal_clr { "burger_normal" };
    NamedColour _hovered_clr { "burger_hoovered" };
    NamedColour _clicked_clr { "burger_clicked" };
};

} // namespace tlvn
