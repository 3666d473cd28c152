#pragma once

#include "ui_kit/layoutable.h"
#include "ui_kit/named_colour.h"
#include "ui_kit/syncable.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace tlvn
{

class PluginUi;

/** A button showing a bitmap (one image, or an off and an on image chosen by the toggle state) at
    a different opacity when idle, hovered and pressed, optionally tinted: with an opaque tint
    only the image's shape shows, in that colour; with "invisible" the image keeps its colours.
    The tint is "off_clr" (with one image always), "on_clr" while a two-image button is on, and
    the hover colour while the pointer is over a two-image button whose "hoover_clr" is not
    "invisible". Changes of state, hover and colour keys show at the next paint. The frame is
    drawn beneath the image. A button without a valid image draws only its frame.
    Message thread only. */
class ImageActionButton
    : public juce::ImageButton
    , public Layoutable
    , public SyncableButton
{
public:
    ImageActionButton (PluginUi* plugin_ui, const juce::Image& image);
    ImageActionButton (PluginUi* plugin_ui, const juce::Image& off_image, const juce::Image& on_image);
    ~ImageActionButton() override;

    /** Hands the image, opacities and tint for the current state to the framework button, unless
        the image and the tint are what it shows already. */
    void setImage();

    /** Brings the image up to date, then draws the frame and the image over it. */
    void paint (juce::Graphics& g) override;
    void resized() override;

    /** "tooltip_off" while off, when it is set; otherwise the element's tooltip. */
    juce::String get_tooltip() override;

    /** The tint for the current state and hover. */
    juce::Colour current_tint();

    juce::Image _off_image;
    juce::Image _on_image;
    float _opacity_normal = 0.8f;
    float _opacity_over = 0.9f;
    float _opacity_down = 1.0f;
    NamedColour _on_clr { "invisible" };
    NamedColour _off_clr { "invisible" };
    NamedColour _hover_clr { "invisible" };
    juce::String _tooltip_off;
    juce::Colour _last_tint;

private:
    void register_keys();
};

} // namespace tlvn
