/*
 * Feeds a framework image button with the bitmap and tint that fit its toggle and hover state.
 * setImage() is the single path for this, run at construction, on resize and at the start of each
 * paint, so a changed state or colour needs only a repaint to show.
 */
#include "widgets/buttons/image_action_button.h"

namespace tlvn
{

ImageActionButton::ImageActionButton (PluginUi* plugin_ui, const juce::Image& image)
    : Layoutable (plugin_ui, *this, SizeHints())
    , SyncableButton (this, this)
    , _off_image (image)
{
    setImage();
    register_keys();
}

ImageActionButton::ImageActionButton (PluginUi* plugin_ui, const juce::Image& off_image, const juce::Image& on_image)
    : Layoutable (plugin_ui, *this, SizeHints())
    , SyncableButton (this, this)
    , _off_image (off_image)
    , _on_image (on_image)
{
    setImage();
    register_keys();
    // A one-image button does not offer this key, so no script can give it a hover tint.
    _named_strings.add ("hoover_clr", &_hover_clr._name);
}

ImageActionButton::~ImageActionButton()
{
    unlink_from_all();
}

void ImageActionButton::register_keys()
{
    _named_floats.add ("opacity_normal", &_opacity_normal);
    _named_floats.add ("opacity_over", &_opacity_over);
    _named_floats.add ("opacity_down", &_opacity_down);
    _named_strings.add ("on_clr", &_on_clr._name);
    _named_strings.add ("off_clr", &_off_clr._name);
    _named_strings.add ("tooltip_off", &_tooltip_off);
}

juce::Colour ImageActionButton::current_tint()
{
    auto tint = _on_image.isValid() && getToggleState() ? _on_clr.get_clr() : _off_clr.get_clr();
    // Hover overrides both the on and the off tint. The test is on the colour's name, not on the
    // colour it stands for.
    if (_observer._hoover_state.get() && _hover_clr._name != "invisible")
        tint = _hover_clr.get_clr();
    return tint;
}

void ImageActionButton::setImage()
{
    const auto& image = _on_image.isValid() && getToggleState() ? _on_image : _off_image;
    const auto tint = current_tint();

    // Every paint asks; handing the same image over again would repaint forever.
    if (image == getNormalImage() && tint == _last_tint)
        return;

    // The flags keep the button's size and scale the image into it with its proportions. The final
    // 0 lets transparent pixels take clicks too.
    setImages (false, true, true, image, _opacity_normal, tint, image, _opacity_over, tint, image, _opacity_down, tint,
               0.0f);
    repaint();
    _last_tint = tint;
}

void ImageActionButton::paint (juce::Graphics& g)
{
    setImage();
    paint_frame (g);
    juce::ImageButton::paint (g);
}

void ImageActionButton::resized()
{
    juce::ImageButton::resized();
    setImage();
}

juce::String ImageActionButton::get_tooltip()
{
    if (! getToggleState() && _tooltip_off.isNotEmpty())
        return _tooltip_off;
    return Layoutable::get_tooltip();
}

} // namespace tlvn
