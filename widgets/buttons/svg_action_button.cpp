/*
 * Turns one white icon into a set of recoloured drawables and hands them to the framework, which
 * shows the one for the button's current state. With an icon present, construction and each outer
 * resize end in `set_state_images`. Handing images over resizes the button again, so
 * `_updating_image` keeps that nested pass from starting another rebuild. A press runs through
 * `mouseDown`, which places the framework's own handling between two signals and stops as soon as
 * a slot has deleted the button. The toggle variant flips on mouse down and can take a second icon
 * for its off state.
 */
#include "widgets/buttons/svg_action_button.h"

#include "core/the_log.h"

namespace tlvn
{

std::unique_ptr<juce::Drawable> ButtonLook::recoloured (const juce::Drawable& icon, juce::Colour colour)
{
    // The source has to stay white: `replaceColour` looks for exactly that colour, so an icon
    // recoloured in place would offer nothing to replace at the next rebuild.
    auto copy = icon.createCopy();
    copy->replaceColour (juce::Colours::white, colour);
    return copy;
}

namespace svg_action_button_detail
{
std::shared_ptr<juce::Drawable> parse_icon (const void* svg_data, size_t size)
{
    std::shared_ptr<juce::Drawable> icon;
    // Null or empty data skips the parser but still reaches the log line below, so both kinds of
    // failure end in a null icon.
    if (svg_data != nullptr && size > 0)
        icon = juce::Drawable::createFromImageData (svg_data, size);

    if (icon == nullptr)
        TheLog::log_static_error ("Can't parse the SVG icon of a button (" + juce::String ((juce::int64) size)
                                  + " bytes)");
    return icon;
}
} // namespace svg_action_button_detail

//==============================================================================
SvgActionButton::SvgActionButton (PluginUi* plugin_ui, std::shared_ptr<juce::Drawable> icon)
    : juce::DrawableButton ({}, juce::DrawableButton::ImageFitted)
    , Layoutable (plugin_ui, *this, SizeHints())
    , SyncableButton (this, this)
    , _icon (std::move (icon))
{
    init();
}

SvgActionButton::SvgActionButton (PluginUi* plugin_ui, const void* svg_data, size_t size)
    : SvgActionButton (plugin_ui, svg_action_button_detail::parse_icon (svg_data, size))
{
}

SvgActionButton::~SvgActionButton()
{
    // No slot of an owner may run while the button comes apart.
    unlink_from_all();
    // The callback captures `this`, and the framework's base destructors still have to run after
    // this body.
    onStateChange = nullptr;
}

void SvgActionButton::init()
{
    setEdgeIndent (3);

    // A click taking the keyboard focus would enter the pressed state before `mouseDown` runs,
    // so owners would hear of the press before `on_click`; and an icon has no keys to handle.
    setMouseClickGrabsKeyboardFocus (false);

    // The keys are tied to the name fields by address; a new colour name shows only once the
    // images are rebuilt.
    _named_strings.add ("on_clr", &_on_clr._name);
    _named_strings.add ("off_clr", &_off_clr._name);
    _named_strings.add ("disabled_clr", &_disabled_clr._name);
    _named_strings.add ("tooltip_off", &_tooltip_off);

    // The framework reports hover and press changes and notified toggles here. Entering the hover
    // state is left out: owners care about presses and what they lead to, not about the pointer.
    onStateChange = [this] {
        // A press passes this test although the toggle state may be unchanged, so a receiver can't
        // take each emission for a flip.
        if (getState() != juce::Button::buttonOver)
            on_toggle_state_change.emit (getToggleState());
    };

    _update_image();
}

void SvgActionButton::mouseDown (const juce::MouseEvent& e)
{
    // A slot may delete the button (a strip removing its item): nothing is touched after that.
    BailoutChecker checker (this);
    if (checker.emit (on_click, getToggleState(), e) != BailoutState::go_on)
        return;

    juce::Component::BailOutChecker watch (this);
    // The framework's handler can run click callbacks itself, at once when the button triggers on
    // mouse down. They may delete the button too, hence the second watch around this call.
    juce::DrawableButton::mouseDown (e);
    if (watch.shouldBailOut())
        return;

    checker.emit (after_click, getToggleState());
}

void SvgActionButton::resized()
{
    // This runs on nested passes as well, since a newly handed over image still needs its place.
    juce::DrawableButton::resized();

    // Handing the new images over places them, which resizes again.
    if (_updating_image)
        return;

    _updating_image = true;
    update_image();
    _updating_image = false;
}

void SvgActionButton::paintButton (juce::Graphics& g, bool, bool)
{
    paint_frame (g);
}

void SvgActionButton::update_image()
{
    _update_image();
}

void SvgActionButton::_update_image()
{
    // Returning here leaves whatever images the framework already holds.
    if (_icon == nullptr)
        return;

    const auto off = _off_clr.get_clr();
    const auto on = _on_clr.get_clr();

    const auto normal = ButtonLook::recoloured (*_icon, off);
    const auto over = ButtonLook::recoloured (*_icon, ButtonLook::brightened (off));
    // The pressed images swap the colours: a press on an off button shows the brightened on
    // colour, and `down_on` the brightened off colour. Brightening lifts a channel of 115 to about
    // 155, as its distance of 140 from 255 shrinks to 100.
    const auto down = ButtonLook::recoloured (*_icon, ButtonLook::brightened (on));
    const auto disabled = ButtonLook::recoloured (*_icon, _disabled_clr.get_clr());
    const auto normal_on = ButtonLook::recoloured (*_icon, on);
    const auto over_on = ButtonLook::recoloured (*_icon, ButtonLook::brightened (on));
    const auto down_on = ButtonLook::recoloured (*_icon, ButtonLook::brightened (off));

    // With a single icon the disabled look is the same on and off, so one drawable fills both
    // places.
    set_state_images (normal.get(), over.get(), down.get(), disabled.get(), normal_on.get(), over_on.get(),
                      down_on.get(), disabled.get());
}

void SvgActionButton::set_state_images (const juce::Drawable* normal, const juce::Drawable* over,
                                        const juce::Drawable* down, const juce::Drawable* disabled,
                                        const juce::Drawable* normal_on, const juce::Drawable* over_on,
                                        const juce::Drawable* down_on, const juce::Drawable* disabled_on)
{
    if (normal == nullptr)
        return;

    // The earlier value is put back rather than false: when called from `resized` the guard must
    // stay up until that method lowers it itself.
    const bool was_updating = _updating_image;
    _updating_image = true;
    // The framework copies the drawables, so the callers' local ones may be freed right after this
    // call.
    setImages (normal, over, down, disabled, normal_on, over_on, down_on, disabled_on);
    _updating_image = was_updating;
}

juce::String SvgActionButton::get_tooltip()
{
    if (! getToggleState() && _tooltip_off.isNotEmpty())
        return _tooltip_off;
    return Layoutable::get_tooltip();
}

//==============================================================================
SvgToggleButton::SvgToggleButton (PluginUi* plugin_ui, std::shared_ptr<juce::Drawable> icon)
    : SvgActionButton (plugin_ui, std::move (icon))
{
    make_toggle();
}

SvgToggleButton::SvgToggleButton (PluginUi* plugin_ui, std::shared_ptr<juce::Drawable> on_icon,
                                  std::shared_ptr<juce::Drawable> off_icon)
    : SvgActionButton (plugin_ui, std::move (on_icon))
    , _off_icon (std::move (off_icon))
{
    make_toggle();
}

SvgToggleButton::SvgToggleButton (PluginUi* plugin_ui, const void* svg_data, size_t size)
    : SvgActionButton (plugin_ui, svg_data, size)
{
    make_toggle();
}

void SvgToggleButton::make_toggle()
{
    // With both settings the flip happens inside the framework's `mouseDown`. A press on a switch
    // that is off therefore sends false through `on_click` and true through `after_click`.
    setClickingTogglesState (true);
    setTriggeredOnMouseDown (true);

    // The base built its images before this object's icons were complete.
    update_image();
}

void SvgToggleButton::update_image()
{
    // Two icons are needed for the split below. An off icon without `_icon` is not used alone,
    // because the fallback returns early when `_icon` is null.
    if (_off_icon == nullptr || _icon == nullptr)
    {
        _update_image();
        return;
    }

    const auto off = _off_clr.get_clr();
    const auto on = _on_clr.get_clr();
    const auto disabled_clr = _disabled_clr.get_clr();

    const auto normal = ButtonLook::recoloured (*_off_icon, off);
    const auto over = ButtonLook::recoloured (*_off_icon, ButtonLook::brightened (off));
    // The flip comes with the press, so a held switch already draws from its new state's set:
    // pressing while off ends on `down_on`, the on icon in its own brightened colour.
    const auto down = ButtonLook::recoloured (*_off_icon, ButtonLook::brightened (off));
    const auto disabled = ButtonLook::recoloured (*_off_icon, disabled_clr);
    const auto normal_on = ButtonLook::recoloured (*_icon, on);
    const auto over_on = ButtonLook::recoloured (*_icon, ButtonLook::brightened (on));
    const auto down_on = ButtonLook::recoloured (*_icon, ButtonLook::brightened (on));
    const auto disabled_on = ButtonLook::recoloured (*_icon, disabled_clr);

    set_state_images (normal.get(), over.get(), down.get(), disabled.get(), normal_on.get(), over_on.get(),
                      down_on.get(), disabled_on.get());
}

} // namespace tlvn
