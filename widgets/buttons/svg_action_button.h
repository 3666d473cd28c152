#pragma once

#include "core/signal.h"
#include "ui_kit/layoutable.h"
#include "ui_kit/named_colour.h"
#include "ui_kit/syncable.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

namespace tlvn
{

class PluginUi;

/** Shared drawing rules of the editor's buttons. */
struct ButtonLook
{
    /** The framework's brightening by 0.4: each of red, green and blue moves to 1 / 1.4 of its
        distance from 255, alpha unchanged. Hover and press highlights use it. */
    static juce::Colour brightened (juce::Colour c) { return c.brighter (0.4f); }

    /** Whether the component or any component above it is disabled. */
    static bool is_disabled (const juce::Component& c) { return ! c.isEnabled(); }

    /** A copy of the icon with every opaque white fill and stroke in `colour`: the icons are
        drawn in white so that one file serves every state colour. */
    static std::unique_ptr<juce::Drawable> recoloured (const juce::Drawable& icon, juce::Colour colour);
};

/** An icon button: an SVG icon recoloured for each state (off, on, disabled, hovered and
    pressed), with click signals, bindable to an on/off parameter through "sync_to".

    Its colours come from the keys "off_clr", "on_clr" and "disabled_clr" and are applied when the
    state images are rebuilt, at each resize. While pressed it shows the colour of the state a
    click leads to. A button without icon (one that failed to load) draws only its frame and
    otherwise works as any other.

    Message thread only. */
class SvgActionButton
    : public juce::DrawableButton
    , public Layoutable
    , public SyncableButton
{
public:
    SvgActionButton (PluginUi* plugin_ui, std::shared_ptr<juce::Drawable> icon);

    /** The icon parsed from SVG text in memory; data that does not parse leaves the button
        without icon, with one log line. */
    SvgActionButton (PluginUi* plugin_ui, const void* svg_data, size_t size);

    ~SvgActionButton() override;

    /** Emits `on_click` with the state before the press, lets the framework handle the press,
        then emits `after_click` with the state it left. */
    void mouseDown (const juce::MouseEvent& e) override;

    /** Places the icon, then rebuilds the state images with the current colour keys. */
    void resized() override;

    /** The frame only: the icon is a child drawn over it. */
    void paintButton (juce::Graphics& g, bool highlighted, bool down) override;

    /** Rebuilds the state images from the icons and colours. */
    virtual void update_image();

    /** "tooltip_off" while off, when it is set; otherwise the element's tooltip. */
    juce::String get_tooltip() override;

    NamedColour _disabled_clr { "symb_disabled" };
    NamedColour _off_clr { "symb_off" };
    NamedColour _on_clr { "symb_on" };
    juce::String _tooltip_off;
    std::shared_ptr<juce::Drawable> _icon;
    bool _updating_image = false;

    /** The toggle state before the press, and the press. */
    Signal<bool, const juce::MouseEvent&> on_click { "SvgActionButton::on_click" };
    /** The toggle state after the framework handled the press. */
    Signal<bool> after_click { "SvgActionButton::after_click" };
    /** The toggle state, on every state change except entering the hover state. */
    Signal<bool> on_toggle_state_change { "SvgActionButton::on_toggle_state_change" };

protected:
    /** The eight images from the one icon: each state in its own colour, the pressed images in
        the colour of the coming state. */
    void _update_image();

    /** Hands the eight images to the framework button (normal, over, down, disabled, then the
        same four while toggled on); nothing when `normal` is missing. */
    void set_state_images (const juce::Drawable* normal, const juce::Drawable* over, const juce::Drawable* down,
                           const juce::Drawable* disabled, const juce::Drawable* normal_on,
                           const juce::Drawable* over_on, const juce::Drawable* down_on,
                           const juce::Drawable* disabled_on);

private:
    void init();
};

/** An icon switch: a click toggles it the moment the mouse goes down. With two icons the first
    shows while on and the second while off, and a press previews nothing: the pressed images are
    the state's own, brightened. */
class SvgToggleButton : public SvgActionButton
{
public:
    SvgToggleButton (PluginUi* plugin_ui, std::shared_ptr<juce::Drawable> icon);
    SvgToggleButton (PluginUi* plugin_ui, std::shared_ptr<juce::Drawable> on_icon,
                     std::shared_ptr<juce::Drawable> off_icon);
    SvgToggleButton (PluginUi* plugin_ui, const void* svg_data, size_t size);

    void update_image() override;

    /** Empty when the button was built with one icon. */
    std::shared_ptr<juce::Drawable> _off_icon;

private:
    void make_toggle();
};

} // namespace tlvn
